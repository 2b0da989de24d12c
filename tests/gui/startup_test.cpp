/*
 * Tests the startup paths. It covers how the raw command line selects setup-only or normal mode,
 * which dialogs `CreateForms` builds in each mode, the `--post` command that sends two numbers to
 * a running instance over a socket under `XDG_RUNTIME_DIR`, and the fallback texts for errors
 * without a message. The post test runs the real executable as a child process while this process
 * acts as the running instance.
 */
#include "app/telvane2.h"
#include "app/telvane3.h"
#include "base/codederror.h"
#include "platform/messaging/messagesocket.h"
#include "tests/gui/gui_fixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <string>
#include <vector>

// Only an argument that is exactly "/S", and comes first after the program name, selects
// setup-only mode; more arguments may follow. Lowercase, a trailing space, a suffix, "-S", or a
// later position all give normal mode.
TEST(Startup, OnlyAnExactFirstArgumentSelectsSetupOnly)
{
    const struct {
        QStringList args;
        TStartupMode mode;
    } cases[] = {
        {{"telvane", "/S"}, TStartupMode::SetupOnly}, {{"telvane", "/S", "x"}, TStartupMode::SetupOnly},
        {{"telvane"}, TStartupMode::Normal},          {{"telvane", "/s"}, TStartupMode::Normal},
        {{"telvane", "/S "}, TStartupMode::Normal},   {{"telvane", "/Sx"}, TStartupMode::Normal},
        {{"telvane", "-S"}, TStartupMode::Normal},    {{"telvane", "x", "/S"}, TStartupMode::Normal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartupModeFor(c.args), c.mode) << c.args.join(' ').toStdString();
}

// The program's own first argument counts, as given, before the toolkit takes out the options it
// knows (which would make "/S" the first of what is left).
TEST(Startup, SetupOnlyIsReadFromTheCommandLineAsGiven)
{
    const struct {
        std::vector<std::string> args;
        TStartupMode mode;
    } cases[] = {
        {{"telvane", "/S"}, TStartupMode::SetupOnly},
        {{"telvane", "/S", "-reverse"}, TStartupMode::SetupOnly},
        {{"telvane", "-reverse", "/S"}, TStartupMode::Normal},
        {{"telvane", "-style", "fusion", "/S"}, TStartupMode::Normal},
        {{"telvane"}, TStartupMode::Normal},
    };
    for (const auto& c : cases) {
        // The argv is built from the case's strings and null-terminated. The pointers stay valid
        // while `c.args` lives; the `const_cast` only fits the `char**` signature.
        std::vector<char*> argv;
        for (const std::string& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        EXPECT_EQ(StartupModeFor(static_cast<int>(c.args.size()), argv.data()), c.mode) << c.args.back();
    }
}

TEST_F(GuiTest, SetupOnlyCreatesOnlyTheTwoDialogs)
{
    CreateForms(forms, TStartupMode::SetupOnly, {});
    EXPECT_FALSE(forms.tvMain);
    EXPECT_FALSE(forms.tvFaxList);
    ASSERT_TRUE(forms.tvSetup);
    ASSERT_TRUE(forms.tvOptionForm);
    forms.tvSetup->show();
    EXPECT_EQ(forms.tvSetup->windowTitle(), "Setting");
    // Setup-only mode creates neither the main form nor the fax list, and leaves the recipient
    // store absent.
    EXPECT_EQ(Stored(), "<absent>"); // no recipient list is touched
    forms.tvSetup->hide();
}

TEST_F(GuiTest, NormalModeCreatesAllFourHidden)
{
    CreateForms(forms, TStartupMode::Normal, {});
    ASSERT_TRUE(forms.tvMain && forms.tvSetup && forms.tvFaxList && forms.tvOptionForm);
    for (QWidget* w : std::initializer_list<QWidget*>{forms.tvMain.get(), forms.tvSetup.get(), forms.tvFaxList.get(),
                                                      forms.tvOptionForm.get()})
        EXPECT_FALSE(w->isVisible());
}

namespace {

struct PostResult {
    int exitCode;
    QString errors;
};

// Runs `telvane --post ...` with its own runtime folder, keeping this event loop running so that
// a server in this process can answer.
PostResult runPost(const QString& runtime, const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    process.setProcessEnvironment(env);
    process.start(TELVANE_EXECUTABLE, QStringList{"--post"} + args);
    // A blocking wait would hang: the child waits for the server in this process, and that server
    // only works while events are processed. Polling every 10 ms keeps the loop running.
    while (!process.waitForFinished(10))
        QCoreApplication::processEvents();
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

} // namespace

TEST(PostCommand, DeliversToTheRunningInstanceOrSaysThereIsNone)
{
    QTemporaryDir runtime;
    // With no server listening, the exit code is 1 and stderr names the cause. A missing count, or
    // one that is not a number, gives 2.
    const PostResult none = runPost(runtime.path(), {"0x7E8C", "3"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.errors.contains("no running instance")) << none.errors.toStdString();

    EXPECT_EQ(runPost(runtime.path(), {"0x7E8C"}).exitCode, 2);
    EXPECT_EQ(runPost(runtime.path(), {"0x7E8C", "three"}).exitCode, 2);

    TMessageServer server;
    // The server listens where the child looks for it: the runtime folder plus
    // "/telvane/messages".
    ASSERT_TRUE(server.Listen(runtime.path() + "/telvane/messages"));
    QSignalSpy spy(&server, &TMessageServer::MessageReceived);
    EXPECT_EQ(runPost(runtime.path(), {"0x7E8C", "3"}).exitCode, 0);
    // The message can arrive after the child has exited, so the test waits up to about one second
    // for it.
    for (int i = 0; i < 100 && spy.isEmpty(); ++i)
        spy.wait(10);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toUInt(), 0x7E8Cu);
    EXPECT_EQ(spy[0][1].toUInt(), 3u);
}

// Codes without a text of their own (the Class 1 transmitter's -8076) give a message that says
// something, never an empty box.
TEST_F(GuiTest, ExceptionsWithoutATextNeverShowAnEmptyBox)
{
    // An empty text with a nonzero code shows "Error -8076". Whitespace with code 0, and an empty
    // exception message, both show "Unknown error".
    ShowException(ECodedError("", -8076));
    ShowException(ECodedError(" ", 0));
    ShowExceptionMessage({});
    EXPECT_EQ(exceptions, (QStringList{"Error -8076", "Unknown error", "Unknown error"}));
}
