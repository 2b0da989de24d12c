/*
 * Keeps the edition language in one atomic, read and set with relaxed order; English until set.
 */
#include "platform/edition.h"

#include <atomic>

namespace {
std::atomic<EditionLanguage> g_language{EditionLanguage::English};
}

EditionLanguage editionLanguage()
{
    return g_language.load(std::memory_order_relaxed);
}

void setEditionLanguage(EditionLanguage language)
{
    g_language.store(language, std::memory_order_relaxed);
}
