/*
 * Tests the message table and the mapping between numeric codes and exception classes. The lookups
 * by code give English or Chinese text depending on the edition, and a code with no entry falls
 * back to the system's text for its absolute value. CheckException turns an error code into an
 * exception of its class, or returns the code unchanged when it is not an error or when its first
 * argument holds raising back. XlatException goes the other way, from an exception or
 * exception_ptr to a code. ChineseEdition switches the global edition for one scope and sets
 * English back.
 */
#include "base/dispatchtypes.h"
#include "base/edition.h"
#include "fax/messages/adexcept.h"
#include "fax/messages/adstrmap.h"
#include "platform/component.h"
#include "platform/platformerror.h"
#include "platform/settings/registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>

namespace {

// The destructor runs even when an assertion ends the test early, so later tests always see
// English.
struct ChineseEdition {
    ChineseEdition() { setEditionLanguage(EditionLanguage::SimplifiedChinese); }
    ~ChineseEdition() { setEditionLanguage(EditionLanguage::English); }
};

// Checks that CheckException raises exactly E carrying errorCode, and that XlatException maps it
// back to the original code. When the carried code is 0, XlatException is expected to give 0.
// Every call below passes the same value twice, so that branch is unused here.
template <class E>
void expectRaises(int code, int errorCode)
{
    try {
        CheckException(false, code);
        ADD_FAILURE() << "no exception for " << code;
    } catch (const E& e) {
        EXPECT_EQ(e.ErrorCode(), errorCode) << code;
        EXPECT_EQ(XlatException(e), errorCode == 0 ? 0 : code) << code;
    }
}

} // namespace

// Strictly increasing absolute values mean that no code and its negation can both have entries.
// One entry therefore serves both signs, as 8064 and -8064 show below.
TEST(MessageTable, OrderedByAbsoluteValueWithoutDuplicates)
{
    const auto table = AdMessageNumberLookup();
    ASSERT_FALSE(table.empty());
    for (std::size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(std::abs(table[i - 1].Code), std::abs(table[i].Code)) << table[i].Text;
}

// ErrorMsg takes a 16-bit code, so every case fits in int16. Some texts, such as "File not found"
// and the APF message, stay English in the Chinese edition. Code 4700 reads "OK" in English but
// has its own Chinese text, while 0 reads "OK" in both.
TEST(MessageTable, TextsOfBothEditions)
{
    const struct {
        int code;
        const char* english;
        const char* chinese;
    } cases[] = {
        {0, "OK", "OK"},
        {-8064, "Called fax number was busy", "呼叫的传真号码忙"},
        {8064, "Called fax number was busy", "呼叫的传真号码忙"},
        {-2, "File not found", "File not found"},
        {-6005, "Cancel requested", "取消请求"},
        {4843, "Finished", "完成"},
        {4700, "OK", "成功"},
        {-13853, "Invalid pointer", "无效指示器"},
        {-8001, "File is not an APF file", "File is not an APF file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorMsg(static_cast<std::int16_t>(c.code)), c.english) << c.code;
    ChineseEdition chinese;
    for (const auto& c : cases)
        EXPECT_EQ(ErrorMsg(static_cast<std::int16_t>(c.code)), c.chinese) << c.code;
}

// Dispatch kinds and subkinds are looked up at their base offset plus the enum value. The tf names
// run from 15130 (tfNone) to 15130 + 48 (tfDone), and a number below that range with no name gives
// an empty string.
TEST(MessageTable, DispatchLogVocabularyComesFromTheDispatchNames)
{
    EXPECT_EQ(MessageNumberToString(DispatchTypeTextBase + dtTrigger), "Trigger");
    EXPECT_EQ(MessageNumberToString(DispatchSubTypeTextBase + dstReadCom), "ReadCom");
    EXPECT_EQ(MessageNumberToString(15130), "tfNone");
    EXPECT_EQ(MessageNumberToString(15130 + 48), "tfDone");
    EXPECT_EQ(MessageNumberToString(15123), ""); // unused subkind number
}

// An empty string means "no entry". A code missing from the table falls back to the system's text
// for its absolute value, so -7 and 7 give the same text.
TEST(MessageTable, CodesWithoutEntries)
{
    EXPECT_EQ(MessageNumberToString(ecForeignException), "");
    EXPECT_EQ(RozaLoadStr(ecForeignException), "");
    EXPECT_EQ(RozaLoadStr(-8076), "");
    // Not in the table: the system's text for the number.
    EXPECT_EQ(RozaLoadStr(-7), RozaLoadStr(7));
    EXPECT_FALSE(RozaLoadStr(7).empty());
}

// The fallback is a language-neutral text: a user whose system speaks German still gets the
// same text as everyone else (and the same text in the history file).
TEST(MessageTable, SystemTextsDoNotFollowTheUsersLanguage)
{
    // The text is read once with the current settings, then again with LANGUAGE set to German and
    // a UTF-8 C locale. Both are compared with the English system text, so the fallback must not
    // follow the environment.
    const std::string neutral = RozaLoadStr(7);
    const std::string previousLocale = std::setlocale(LC_ALL, nullptr);
    const char* previousLanguage = std::getenv("LANGUAGE");
    const std::string keptLanguage = previousLanguage ? previousLanguage : "";
    setenv("LANGUAGE", "de", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::string underGerman = RozaLoadStr(7);
    // The environment and locale are put back before any expectation, so a failure cannot leave
    // later tests running in German.
    if (previousLanguage)
        setenv("LANGUAGE", keptLanguage.c_str(), 1);
    else
        unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, previousLocale.c_str());
    EXPECT_EQ(underGerman, "Argument list too long");
    EXPECT_EQ(neutral, "Argument list too long");
}

// afStatusMsg writes into the caller's buffer and returns it. Of the four codes tried, only 4803
// gives text. 4800 and 4844 give empty strings, and 4809 does too, without the system fallback
// that RozaLoadStr uses.
TEST(MessageTable, StatusMessagesOnlyForFaxProgressCodes)
{
    char text[256];
    EXPECT_STREQ(afStatusMsg(text, 4803), "Busy, waiting until redial...");
    EXPECT_STREQ(afStatusMsg(text, 4800), "");
    EXPECT_STREQ(afStatusMsg(text, 4844), "");
    EXPECT_STREQ(afStatusMsg(text, 4809), ""); // in the range, no entry, no system text
    EXPECT_STREQ(RozaLoadZ(text, -8068), "Failed to connect to remote fax");
}

// Positive codes and 0 are returned, not raised. A true first argument, or a component between
// BeginLoading and EndLoading, also returns an error code. Once loading has ended the same code
// raises EFaxBusy.
TEST(CheckException, ReturnsCodesThatAreNotErrors)
{
    EXPECT_EQ(CheckException(false, 5), 5);
    EXPECT_EQ(CheckException(false, 0), 0);
    EXPECT_EQ(CheckException(true, ecFaxBusy), ecFaxBusy); // held back while loading
    EXPECT_EQ(CheckException(nullptr, 4802), 4802);

    TApdBaseComponent component;
    component.BeginLoading();
    EXPECT_EQ(CheckException(&component, ecFaxBusy), ecFaxBusy);
    component.EndLoading();
    EXPECT_THROW(CheckException(&component, ecFaxBusy), EFaxBusy);
}

// ecFileNotFound raises EInOutError carrying the positive number 2 with the table's text, and
// XlatException maps it back to ecFileNotFound. -7 becomes 7 with the system's text, since the
// table has no entry for it.
TEST(CheckException, FileCodesRaiseRuntimeErrors)
{
    try {
        CheckException(false, ecFileNotFound);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_STREQ(e.what(), "File not found");
        EXPECT_EQ(XlatException(e), ecFileNotFound);
    }
    try {
        CheckException(false, -7);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 7);
        EXPECT_EQ(e.what(), RozaLoadStr(7));
    }
    try {
        CheckException(false, ecOutOfMemory);
        FAIL();
    } catch (const EOutOfMemory& e) {
        EXPECT_EQ(XlatException(e), ecOutOfMemory);
    }
}

// ecConvertAbort raises the family class EFax rather than a class of its own, and ecTimeout raises
// EProtocol. what() carries the table's English text.
TEST(CheckException, CodesWithClassesOfTheirOwn)
{
    expectRaises<EFaxBusy>(ecFaxBusy, ecFaxBusy);
    expectRaises<EFax>(ecConvertAbort, ecConvertAbort);
    expectRaises<EBadGraphicsFormat>(ecBadGraphicsFormat, ecBadGraphicsFormat);
    expectRaises<EBadArgument>(ecBadArgument, ecBadArgument);
    expectRaises<EPortNotAssigned>(ecPortNotAssigned, ecPortNotAssigned);
    expectRaises<ECommNotOpen>(ecCommNotOpen, ecCommNotOpen);
    expectRaises<EOutputBufferTooSmall>(ecOutputBufferTooSmall, ecOutputBufferTooSmall);
    expectRaises<ENoMoreTriggers>(ecNoMoreTriggers, ecNoMoreTriggers);
    expectRaises<EProtocol>(ecTimeout, ecTimeout);
    expectRaises<EInternal>(-7003, -7003);
    expectRaises<ETapiOperationFailed>(ecOperationFailed, ecOperationFailed);
    try {
        CheckException(false, ecFaxBusy);
    } catch (const EAPDException& e) {
        EXPECT_STREQ(e.what(), "Called fax number was busy");
    }
}

// EFax is caught first so that a family class for these codes fails the test. They must instead
// reach EAPDException with the fixed text "Roza exception", and XlatException gives 0, so the
// original code cannot be recovered.
TEST(CheckException, OtherCodesRaiseTheCatchAllAndLoseTheCode)
{
    for (int code : {ecCancelRequested, ecNoFilename, ecFontFileNotFound, ecEnhFontTooBig, ecNoAnswer, -8076}) {
        try {
            CheckException(false, code);
            ADD_FAILURE() << code;
        } catch (const EFax&) {
            ADD_FAILURE() << "family class for " << code;
        } catch (const EAPDException& e) {
            EXPECT_STREQ(e.what(), "Roza exception");
            EXPECT_EQ(XlatException(e), 0);
        }
    }
}

// Both the exception overload and the exception_ptr overload are used. A non-exception payload
// (the int 42) counts as foreign, bad_alloc maps to ecOutOfMemory, and a wrapped fax exception
// keeps its own code.
TEST(XlatException, ForeignExceptions)
{
    EXPECT_EQ(XlatException(std::runtime_error("x")), ecForeignException);
    EXPECT_EQ(XlatException(std::bad_alloc()), ecOutOfMemory);
    EXPECT_EQ(XlatException(std::make_exception_ptr(42)), ecForeignException);
    EXPECT_EQ(XlatException(std::make_exception_ptr(EFaxNoCarrier(ecFaxNoCarrier))), ecFaxNoCarrier);
}

// Only the first constructor argument decides the result. Neither the errno value nor the message
// text changes it.
TEST(XlatException, ErrorsOfThePlatformAndTheSettingsStoreKeepTheirCodes)
{
    EXPECT_EQ(XlatException(PlatformError(ecAlreadyOpen, EBUSY, "/dev/ttyS0 is in use")), ecAlreadyOpen);
    EXPECT_EQ(XlatException(std::make_exception_ptr(PlatformError(ecBadId, ENOENT, "no such port"))), ecBadId);
    EXPECT_EQ(XlatException(ERegistryException(ecIniWrite, "Failed to set data for 'FaxList'")), ecIniWrite);
}
