#pragma once

// The edition's language, fixed once at start-up (before any window or component exists) by the
// program entry, which each edition compiles with its own definition. Everything that carries
// translated texts (captions, code texts, dialogs of the platform layer, the status window)
// asks here, so one build of the libraries serves both editions.
enum class EditionLanguage { English, SimplifiedChinese };

EditionLanguage editionLanguage();
void setEditionLanguage(EditionLanguage language);

inline bool isChineseEdition() { return editionLanguage() == EditionLanguage::SimplifiedChinese; }
