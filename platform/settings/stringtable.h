#pragma once

#include <QString>

// The program's string table (built from resources/strings/stringtable.txt): the text of `id`, or
// an empty text when the id has no entry. Texts longer than the 1023 characters a lookup buffer
// holds are cut.
QString LoadStr(int id);
