// The program entry. Both editions compile this file; TELVANE_CHINESE_EDITION selects the
// Simplified Chinese one.
#include "app/startup.h"

int main(int argc, char** argv)
{
#ifdef TELVANE_CHINESE_EDITION
    return TelvaneMain(argc, argv, EditionLanguage::SimplifiedChinese);
#else
    return TelvaneMain(argc, argv, EditionLanguage::English);
#endif
}
