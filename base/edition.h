#pragma once

#include <atomic>

// The edition's language, fixed once at start-up (before any window or component exists) by the
// program entry, which each edition compiles with its own definition. Everything that carries
// translated texts (captions, code texts, dialogs of the platform layer, the status window)
// asks here, so one build of the libraries serves both editions.
enum class EditionLanguage { English, SimplifiedChinese };

namespace edition_detail {
inline std::atomic<EditionLanguage> language{EditionLanguage::English};
}

inline EditionLanguage editionLanguage()
{
    return edition_detail::language.load(std::memory_order_relaxed);
}

inline void setEditionLanguage(EditionLanguage language)
{
    edition_detail::language.store(language, std::memory_order_relaxed);
}

inline bool isChineseEdition()
{
    return editionLanguage() == EditionLanguage::SimplifiedChinese;
}

// The language index of the front end's string table (0 English, 1 Traditional Chinese, which no
// edition selects, 2 Simplified Chinese) and the base its ids count from: a captioned control's
// text is string StringBase() + Tag.
inline int LanguageIndex()
{
    return isChineseEdition() ? 2 : 0;
}
inline int StringBase()
{
    return (LanguageIndex() + 1) * 1000;
}
