/*
 * Tests the main window's recipient list: how the stored FaxList value loads into the entries, the
 * list box lines and the stored text, and how Add, Modify, Delete and requests from another
 * program keep these three in step. An entry is phone^name. The stored text alternates phone and
 * name lines, each ending in a line feed. A list line pads the phone to 30 characters and the name
 * to 20. Requests come as messages over a local socket and carry a job number; the name for that
 * job is read from TELVANE.INI and removed. The tests post from a second thread while the main
 * thread keeps the event loop, and with it the modal add dialog, running.
 */
#include "app/recipients.h"
#include "platform/messaging/messagesocket.h"
#include "platform/settings/privateprofile.h"
#include "tests/gui/gui_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <future>

namespace {

// The list line the tests expect: phone padded to 30, a space, then name padded to 20.
// leftJustified pads but never cuts, so longer texts keep their full length. For example,
// pad("101", "Ann") is 30 + 1 + 20 = 51 characters.
QString pad(const QString& phone, const QString& name)
{
    return phone.leftJustified(30) + ' ' + name.leftJustified(20);
}

} // namespace

TEST_F(GuiTest, StartupLoadsTheStoredList)
{
    const QString longName = "Bartholomew Montgomery-Smythe"; // 29 characters: shown in full
    // Each case gives a stored text and what must follow from it: the entries, the list lines and
    // whether Modify, Delete and Send are enabled. A phone with no name line after it, and text
    // after the last line feed, are dropped. Carets after the first are kept as part of the name.
    const struct {
        const char* what;
        QString stored;
        QStringList entries;
        QStringList lines;
        bool enabled;
    } cases[] = {
        {"two entries", "101\nAnn\n102\n\n", {"101^Ann", "102"}, {pad("101", "Ann"), pad("102", "")}, true},
        {"empty name", "101\n\n", {"101"}, {"101" + QString(27, ' ') + ' ' + QString(20, ' ')}, true},
        {"no line feed", "101", {}, {}, true},
        {"phone without its name", "101\nAnn\n102\n", {"101^Ann"}, {pad("101", "Ann")}, true},
        {"text after the last line feed", "101\nAnn\n10", {"101^Ann"}, {pad("101", "Ann")}, true},
        {"long name uncut", "101\n" + longName + "\n", {"101^" + longName}, {pad("101", longName)}, true},
        {"caret in the name", "101\nA^B\n", {"101^A^B"}, {pad("101", "A^B")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees the windows so that CreateMain builds new ones, which read the value just stored.
        ResetForms();
        Store(c.stored);
        TtvMain& main = CreateMain();
        main.show();
        EXPECT_EQ(main.FaxListEntries(), c.entries);
        EXPECT_EQ(Lines(main), c.lines);
        EXPECT_EQ(ListButtonsEnabled(main), c.enabled);
        EXPECT_TRUE(shownNames.isEmpty()); // something was stored: no add dialog
        main.hide();
    }
}

TEST_F(GuiTest, NothingStoredOpensTheAddDialogFirst)
{
    // Runs once with the user cancelling and once confirming. Each run has its own fresh
    // configuration folder, so nothing is stored and show opens the add dialog.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        ScopedConfigHome fresh;
        ResetForms();
        TtvMain& main = CreateMain();
        bool shownBeforeDialog = true;
        // Replaces the fixture's ShowModal to record whether the main window was already on screen
        // when the dialog came up. The test expects it was not.
        main.ShowModal = [&](QDialog&) {
            shownBeforeDialog = main.windowHandle() && main.windowHandle()->isVisible(); // on screen
            return confirm ? Enter("555", "Ann")(*forms.tvFaxList) : int(QDialog::Rejected);
        };
        main.show();
        EXPECT_FALSE(shownBeforeDialog);
        EXPECT_EQ(main.FaxListEntries(), confirm ? QStringList{"555^Ann"} : QStringList{});
        EXPECT_EQ(ListButtonsEnabled(main), confirm);
        // A cancel stores nothing at all, so the value stays absent rather than becoming empty.
        EXPECT_EQ(Stored(), confirm ? "555\nAnn\n" : "<absent>");
        main.hide();
    }
}

// An integer stands where text is expected. Loading reports the type error through the exception
// display, the window still gets its caption, and the list starts empty.
TEST_F(GuiTest, StoredListOfTheWrongTypeIsShownAsAnErrorAndKept)
{
    {
        TRegistry reg;
        reg.OpenKey("Software\\RUV\\Telvane", true);
        reg.WriteInteger("FaxList", 5);
    }
    TtvMain& main = CreateMain();
    main.show();
    EXPECT_EQ(exceptions, QStringList{"Invalid data type for 'FaxList'"});
    EXPECT_EQ(main.windowTitle(), "Telvane"); // still captioned
    EXPECT_TRUE(main.FaxListEntries().isEmpty());
    // An add that cannot be stored shows the error and leaves all three lists as they were.
    OnDialog = Enter("555", "Ann");
    main.tvAddClick();
    EXPECT_EQ(exceptions.size(), 2);
    EXPECT_TRUE(main.FaxListEntries().isEmpty());
    EXPECT_EQ(main.tvFaxListBox->count(), 0);
    // The failed add must also have left the request loop.
    EXPECT_FALSE(main.InAddLoop());
    TRegistry reg;
    reg.OpenKey("Software\\RUV\\Telvane", false);
    // The integer is still stored, so the failed add wrote nothing over it.
    EXPECT_EQ(reg.ReadInteger("FaxList"), 5);
}

// Each string is typed key by key and then set in one go, and both must leave the same text.
// Digits and * # $ % ' . stay; letters, spaces, '-', '+' and brackets go.
TEST_F(GuiTest, PhoneNumberFilterAsTyped)
{
    CreateMain();
    TtvFaxList& dialog = *forms.tvFaxList;
    const struct {
        const char* typed;
        const char* left;
    } cases[] = {
        {"5-1a2", "512"}, {"(01)", "01"}, {"*#$%'.0", "*#$%'.0"}, {"+1 555 0199", "15550199"}, {"abc", ""},
    };
    for (const auto& c : cases) {
        dialog.flPhoneNumber->clear();
        QTest::keyClicks(dialog.flPhoneNumber, c.typed);
        EXPECT_EQ(dialog.flPhoneNumber->text(), c.left) << c.typed;
        dialog.flPhoneNumber->setText(c.typed); // pasted or put there by code: the same
        EXPECT_EQ(dialog.flPhoneNumber->text(), c.left) << c.typed;
    }
    // Characters 8 and 16 pass the filter while the letter is dropped. The filter thus removes
    // printable characters outside its set, not every non-digit.
    EXPECT_EQ(TtvFaxList::FilterPhoneNumber(QString("12") + QChar(8) + QChar(16) + "x"),
              QString("12") + QChar(8) + QChar(16));
}

TEST_F(GuiTest, AddCutsTheLineButKeepsTheNameWithinTheStoredField)
{
    Store("101\nAnn\n102\n"); // a half pair at the end must not swallow the new number
    TtvMain& main = CreateMain();
    main.show();
    const QString name25 = "Christopher Alexanderson"; // 24
    // 300 copies of one non-ASCII character. The 98 kept later show that the name limit counts
    // characters, not bytes.
    const QString name300 = QString(300, QChar(0x738B));
    const QString phone35 = "12345678901234567890123456789012345";
    OnDialog = Enter("777", name25);
    main.tvAddClick();
    OnDialog = Enter(phone35, name300); // the phone field holds 30, the name field 98
    main.tvAddClick();
    OnDialog = Enter("", "nobody"); // an empty number drops the request
    main.tvAddClick();
    // A cancel after typing a number adds nothing.
    OnDialog = [](TtvFaxList& d) {
        d.flPhoneNumber->setText("999");
        return int(QDialog::Rejected);
    };
    main.tvAddClick();

    const QString name98 = QString(98, QChar(0x738B));
    // The 24-character name is kept whole, while the phone is cut to 30 and the long name to 98.
    // The empty-number and cancelled requests leave no trace. The half pair stored at the end is
    // gone once the new pairs are appended.
    EXPECT_EQ(main.FaxListEntries(), (QStringList{"101^Ann", "777^" + name25, phone35.left(30) + "^" + name98}));
    EXPECT_EQ(Lines(main),
              (QStringList{pad("101", "Ann"), pad("777", name25.left(20)), pad(phone35.left(30), name98.left(20))}));
    EXPECT_EQ(Stored(), "101\nAnn\n777\n" + name25 + "\n" + phone35.left(30) + "\n" + name98 + "\n");
    EXPECT_TRUE(ListButtonsEnabled(main));
    // After a restart the long name shows uncut, within the 99 characters of a line.
    ResetForms();
    TtvMain& again = CreateMain();
    again.show();
    EXPECT_EQ(Lines(again)[1], pad("777", name25));
    // After reloading, the stored name shows uncut and the whole line is cut instead: 30 + 1 + 98
    // = 129 characters, cut to 99.
    EXPECT_EQ(Lines(again)[2], pad(phone35.left(30), name98).left(99));
}

TEST_F(GuiTest, ModifyAndDeleteKeepTheThreeListsInStep)
{
    // Four pairs. Removing list row 1 takes the entry off the list only, so Modify and Delete must
    // map list rows back to the right stored pairs.
    Store("1\nA\n2\nB\n3\nC\n4\nD\n");
    TtvMain& main = CreateMain();
    main.show();

    main.RemoveListEntry(1); // "sent": off the list, still stored
    EXPECT_EQ(main.FaxListEntries(), (QStringList{"1^A", "3^C", "4^D"}));
    EXPECT_EQ(Stored(), "1\nA\n2\nB\n3\nC\n4\nD\n");

    // List row 1 is now the third stored pair. Modify opens with that pair's name and rewrites
    // only that pair.
    Select(main, 1);
    OnDialog = Enter("33", "Cy");
    main.tvModifyClick();
    EXPECT_EQ(shownNames.last(), "C");
    EXPECT_EQ(main.FaxListEntries(), (QStringList{"1^A", "33^Cy", "4^D"}));
    EXPECT_EQ(Lines(main)[1], pad("33", "Cy"));
    EXPECT_EQ(Stored(), "1\nA\n2\nB\n33\nCy\n4\nD\n");

    Select(main, 0);
    main.tvDeleteClick();
    EXPECT_EQ(main.FaxListEntries(), (QStringList{"33^Cy", "4^D"}));
    // Deleting list row 0 removes the first stored pair. The pair taken off the list earlier stays
    // stored.
    EXPECT_EQ(Stored(), "2\nB\n33\nCy\n4\nD\n");
    EXPECT_EQ(main.tvFaxListBox->currentRow(), 1); // the new last line

    Select(main, 1);
    OnDialog = Enter("", "Dee"); // Modify accepts an empty number
    main.tvModifyClick();
    EXPECT_EQ(main.FaxListEntries(), (QStringList{"33^Cy", "^Dee"}));
    EXPECT_EQ(Stored(), "2\nB\n33\nCy\n\nDee\n");

    Select(main, 0);
    OnDialog = [](TtvFaxList& d) {
        d.flFileName->setText("changed");
        return int(QDialog::Rejected);
    };
    main.tvModifyClick(); // cancelled: nothing changes
    EXPECT_EQ(main.FaxListEntries(), (QStringList{"33^Cy", "^Dee"}));

    main.tvDeleteClick();
    main.tvDeleteClick();
    EXPECT_TRUE(main.FaxListEntries().isEmpty());
    EXPECT_EQ(Stored(), "2\nB\n");
    EXPECT_FALSE(ListButtonsEnabled(main));

    main.tvDeleteClick(); // nothing selected: nothing happens
    EXPECT_EQ(Stored(), "2\nB\n");
}

// While busy, each of the five buttons only beeps: no dialog opens, and neither the list nor the
// stored text changes.
TEST_F(GuiTest, WhileBusyTheButtonsOnlyBeep)
{
    Store("1\nA\n");
    TtvMain& main = CreateMain();
    main.show();
    Select(main, 0);
    main.SetBusy(true);
    for (QPushButton* b : {main.tvAdd, main.tvModify, main.tvDelete, main.Telvane, main.tvSetting})
        b->click();
    EXPECT_EQ(beeps, 5);
    EXPECT_TRUE(shownNames.isEmpty());
    EXPECT_EQ(main.FaxListEntries(), QStringList{"1^A"});
    EXPECT_EQ(Stored(), "1\nA\n");
    // A request from another program still opens the add dialog.
    main.WMAddFaxJob(7);
    EXPECT_EQ(shownNames.size(), 1);
}

namespace {

// Another program's side: writes the job into TELVANE.INI and delivers the message through the
// socket, while this thread keeps the event loop (and so the open dialog) running.
void postJob(const QString& socket, int job)
{
    // The post runs on another thread because it waits for an answer while this thread must keep
    // handling events. The job number is added to 0x300, and Dispatch takes the job from the low
    // byte. The loop waits for the future before returning, so the references captured outlive the
    // thread's use of them.
    auto done = std::async(std::launch::async, [&] { return postMessageToInstance(socket, 0x7E8C, 0x300 + job); });
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    ASSERT_EQ(done.get(), TPostResult::Delivered);
}

TPostResult postMessageToInstanceAsync(const QString& socket)
{
    // The same pattern with a message the add path does not handle. It shows only that the
    // instance still answers.
    auto done = std::async(std::launch::async, [&] { return postMessageToInstance(socket, 0x7E8D, 0); });
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return done.get();
}

void processUntil(const std::function<bool()>& done)
{
    // At most 1000 rounds of 10 ms, about ten seconds, running events and stopping as soon as
    // done() holds. Callers check afterwards, so a timeout shows up as a failed expectation.
    for (int i = 0; i < 1000 && !done(); ++i)
        QTest::qWait(10);
}

} // namespace

TEST_F(GuiTest, RequestsArrivingWhileTheDialogIsOpenAreShownInOrder)
{
    // The socket lives under a temporary folder that is removed at the end of the test.
    QTemporaryDir runtime;
    const QString socket = runtime.path() + "/telvane/messages";
    {
        QFile ini(privateProfilePath("TELVANE.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Three jobs plus a second section. After all three are taken, only their keys must be
        // gone and the other section kept.
        ini.write("[FaxJobs]\nJob 1=Ann\nJob 2=Bob\nJob 3=Carl\n[Keep]\nx=1\n");
    }
    Store("9\nZed\n");
    TtvMain& main = CreateMain(socket);
    main.show();
    int opened = 0;
    // The first dialog posts jobs 2 and 3 while it is open and waits until both are queued
    // (AddCount 2). Each accepted dialog uses the number of dialogs opened so far as its phone, so
    // the entries read 1 to 3 in order of arrival.
    OnDialog = [&](TtvFaxList& d) {
        if (++opened == 1) {
            // Two more requests while the first dialog is open.
            postJob(socket, 2);
            postJob(socket, 3);
            processUntil([&] { return main.AddCount() == 2; });
            EXPECT_EQ(main.AddCount(), 2);
        }
        d.flPhoneNumber->setText(QString::number(opened));
        return int(QDialog::Accepted);
    };
    postJob(socket, 1);
    processUntil([&] { return opened == 3; });
    EXPECT_EQ(shownNames, (QStringList{"Ann", "Bob", "Carl"}));
    EXPECT_EQ(main.FaxListEntries(), (QStringList{"9^Zed", "1^Ann", "2^Bob", "3^Carl"}));
    EXPECT_EQ(Stored(), "9\nZed\n1\nAnn\n2\nBob\n3\nCarl\n");
    EXPECT_FALSE(main.InAddLoop());
    QFile ini(privateProfilePath("TELVANE.INI"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), "[FaxJobs]\n[Keep]\nx=1\n");
}

// The sender may write the next job into the same slot as soon as it reads "ok": the text must
// have been taken by then.
TEST_F(GuiTest, JobTextIsTakenBeforeTheSenderIsAnswered)
{
    QTemporaryDir runtime;
    const QString socket = runtime.path() + "/telvane/messages";
    const QString ini = privateProfilePath("TELVANE.INI");
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[FaxJobs]\nJob 1=Ann\n");
    }
    Store("9\nZed\n");
    TtvMain& main = CreateMain(socket);
    main.show();
    // The sender appends a new job-1 line as soon as delivery returns. Had the text been read
    // after the answer, the dialog would show the appended name instead.
    auto sender = std::async(std::launch::async, [&] {
        const TPostResult result = postMessageToInstance(socket, 0x7E8C, 1);
        QFile file(ini);
        file.open(QIODevice::ReadWrite | QIODevice::Append);
        file.write("Job 1=Bob\n"); // the slot reused at once
        return result;
    });
    while (sender.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    ASSERT_EQ(sender.get(), TPostResult::Delivered);
    processUntil([&] { return !shownNames.isEmpty(); });
    EXPECT_EQ(shownNames, QStringList{"Ann"});
}

// The first instance owns the list; a second one learns so before it loads or edits anything.
TEST_F(GuiTest, ASecondInstanceKnowsTheFirstOwnsTheList)
{
    QTemporaryDir runtime;
    const QString socket = runtime.path() + "/telvane/messages";
    TtvMain& first = CreateMain(socket);
    // The first instance finds no other. A second set of forms on the same socket learns that
    // another instance runs, and freeing it must leave the first one's listener working.
    EXPECT_FALSE(first.AnotherInstanceRuns());
    TtvForms otherForms;
    CreateForms(otherForms, TStartupMode::Normal, socket);
    EXPECT_TRUE(otherForms.tvMain->AnotherInstanceRuns());
    otherForms.tvMain.reset();
    EXPECT_EQ(postMessageToInstanceAsync(socket), TPostResult::Delivered); // the first still listens
}

TEST_F(GuiTest, RequestDuringModifyWaitsForTheDialog)
{
    {
        QFile ini(privateProfilePath("TELVANE.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[FaxJobs]\nJob 4=Dana\n");
    }
    Store("1\nA\n");
    TtvMain& main = CreateMain();
    main.show();
    Select(main, 0);
    // Job 4 arrives while Modify's dialog is open. Its request waits, and its dialog opens only
    // after Modify's dialog is accepted, with the button reading &Add.
    OnDialog = [&](TtvFaxList& d) {
        if (shownNames.size() == 1) {
            main.WMAddFaxJob(4);                  // arrives while Modify's dialog is open
            EXPECT_EQ(d.flFileName->text(), "A"); // the open dialog is not disturbed
            d.flFileName->setText("Abe");
            return int(QDialog::Accepted);
        }
        d.flPhoneNumber->setText("4");
        return int(QDialog::Accepted);
    };
    main.tvModifyClick();
    EXPECT_EQ(shownNames, (QStringList{"A", "Dana"}));
    EXPECT_EQ(shownAction, (QStringList{"&Modify", "&Add"}));
    EXPECT_EQ(main.FaxListEntries(), (QStringList{"1^Abe", "4^Dana"}));
    EXPECT_EQ(Stored(), "1\nAbe\n4\nDana\n");
}

TEST_F(GuiTest, BadJobFilesOpenTheDialogEmptyAndStayUntouched)
{
    Store("1\nA\n");
    TtvMain& main = CreateMain();
    main.show();
    const QByteArray binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // A missing file, bytes that are not INI text, and a file without job 5. Each opens the dialog
    // with an empty name and leaves the file byte for byte as it was, or still absent.
    const struct {
        const char* what;
        std::optional<QByteArray> content;
    } cases[] = {
        {"missing", std::nullopt}, {"not an INI file", binary}, {"no such key", QByteArray("[FaxJobs]\nJob 1=Ann\n")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(privateProfilePath("TELVANE.INI"));
        if (c.content) {
            QFile ini(privateProfilePath("TELVANE.INI"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(*c.content);
        }
        shownNames.clear();
        main.Dispatch(0x7E8C, 0x105); // low byte: job 5
        EXPECT_EQ(shownNames, QStringList{""});
        QFile ini(privateProfilePath("TELVANE.INI"));
        // Compared as optional values, so a missing file must also still be missing.
        EXPECT_EQ(ini.open(QIODevice::ReadOnly) ? std::optional(ini.readAll()) : std::nullopt, c.content);
    }
    main.Dispatch(0x7E8D, 1); // other messages are not ours
    EXPECT_EQ(shownNames.size(), 1);
    EXPECT_TRUE(exceptions.isEmpty());
}

// A settings file the reader could not fully take in is refused before anything changes: Delete
// and Add report the file by name, and the window, the list and the file stay as they were.
TEST_F(GuiTest, SettingsFileWithAFormatErrorIsNeitherRewrittenNorOutOfStep)
{
    // The file is placed as RUV/Telvane.conf under the scoped home. FaxList loads from it, but the
    // last line is not a key=value pair.
    QDir().mkpath(home.path() + "/RUV");
    const QString path = home.path() + "/RUV/Telvane.conf";
    const QByteArray content = "[General]\nFaxList=\"1\\nA\\n2\\nB\\n\"\nleft here by hand\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    TtvMain& main = CreateMain();
    main.show();
    ASSERT_EQ(main.FaxListEntries(), (QStringList{"1^A", "2^B"}));

    Select(main, 0);
    main.tvDelete->click();
    OnDialog = Enter("3", "C");
    main.tvAdd->click();

    // Delete and Add each report once, and both messages name the file.
    ASSERT_EQ(exceptions.size(), 2);
    for (const QString& message : exceptions)
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_EQ(main.FaxListEntries(), (QStringList{"1^A", "2^B"}));
    EXPECT_EQ(Lines(main), (QStringList{pad("1", "A"), pad("2", "B")}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
}

TEST_F(GuiTest, EnterInTheMainWindowAdds)
{
    Store("1\nA\n");
    TtvMain& main = CreateMain();
    main.show();
    // Enter in either edit field or in the list box opens the add dialog, which the button text
    // &Add shows.
    for (QWidget* w : {static_cast<QWidget*>(main.tvStationID), static_cast<QWidget*>(main.tvHeader),
                       static_cast<QWidget*>(main.tvFaxListBox)}) {
        shownAction.clear();
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_EQ(shownAction, QStringList{"&Add"}) << w->metaObject()->className();
    }
}

// Texts that arrive from outside may be longer than the fields: they are kept or cut whole.
TEST_F(GuiTest, ModifyKeepsLongNumbersAndNoFieldIsCutInsideACharacter)
{
    // A stored phone of 35 characters, longer than the 30 the field holds. OK without changes must
    // keep it whole in the stored text and the entry; only the list line cuts it to 30.
    const QString phone35 = QString(35, '5');
    Store(phone35 + "\nA\n");
    TtvMain& main = CreateMain();
    main.show();
    Select(main, 0);
    OnDialog = [](TtvFaxList&) { return int(QDialog::Accepted); }; // OK without a change
    main.tvModifyClick();
    EXPECT_EQ(Stored(), phone35 + "\nA\n");
    EXPECT_EQ(main.FaxListEntries(), QStringList{phone35 + "^A"});
    EXPECT_EQ(main.tvFaxListBox->text(0), pad(phone35.left(30), "A"));

    // A job name whose 98th character is the first half of a surrogate pair.
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Character 98 is the first half of the pair, and cutting there would split it. The name is
    // therefore cut to the 97 letters.
    const QString name = QString(97, 'n') + grin + "tail";
    main.PushAddRequest(name, {}, {});
    OnDialog = [](TtvFaxList& d) {
        d.flPhoneNumber->setText("7");
        return int(QDialog::Accepted);
    };
    main.RunAddLoop();
    EXPECT_EQ(shownNames.last(), QString(97, 'n'));
    EXPECT_EQ(Stored(), phone35 + "\nA\n7\n" + QString(97, 'n') + "\n");

    // The same rule holds for list lines: cutting at 20 would split the pair, so ListLine keeps
    // the 19 letters and pads them.
    const QString name20 = QString(19, 'm') + grin; // list line cuts the name at 20
    EXPECT_EQ(ListLine("1", name20, true), pad("1", QString(19, 'm')));
}
