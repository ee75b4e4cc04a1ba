// The service as the desktop reaches it: over a private session bus (dbus-run-session with
// tests/provider's bus configuration), started by the bus from its service file on the first
// call, answering each method for a small store, paths that are no UTF-8 or hold control bytes,
// and a store replaced between calls and while it is read.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>

#include <unistd.h>

#include "../search/search_test_support.h"
#include "index/folder_index.h"
#include "kit/fs.h"
#include "provider/bus_objects.h"

namespace {

using search_test::CTempDir;
using Strings = std::vector<std::string>;

// The length comes from the string itself, so an embedded NUL would survive. Bytes that are not
// valid UTF-8 turn into replacement characters, which is why the tests send odd paths in their
// escaped form and never raw.
QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s)
{
    return s.toStdString();
}

QStringList ToQList(const Strings& strings)
{
    QStringList out;
    for (const std::string& s : strings) out.push_back(Q(s));
    return out;
}

Strings ToStrings(const QStringList& strings)
{
    Strings out;
    for (const QString& s : strings) out.push_back(S(s));
    return out;
}

// Stands in for the desktop's notification service: records what it was asked to show.
class CNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList summaries;
    QStringList bodies;

public slots:
    // Qt derives the D-Bus signature from these parameter types, so changing one, even an unused
    // one, would stop the service's call from reaching this slot.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap&, int)
    {
        summaries.push_back(summary);
        bodies.push_back(body);
        // The size is taken after the push, so the first notification gets the id 1 and none gets
        // 0.
        return static_cast<uint>(summaries.size());
    }
};

// Runs the event loop until bDone() holds or 30 seconds have passed; whether it holds.
template <class F>
bool RunUntil(F bDone)
{
    QDeadlineTimer deadline(30000);
    // The condition is tested before the deadline, so one that already holds returns true without
    // handling a single event.
    while (!bDone()) {
        if (deadline.hasExpired()) return false;
        // The 50 ms limit brings control back to the loop, so the condition and the deadline are
        // looked at again even while events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// One scratch folder for the whole run: the store's home, the recording stand-ins for the file
// browser's opener and the window program, and what they record. The bus starts the service with
// the environment set here (UpdateActivationEnvironment), so it reads this store.
class BusTest : public ::testing::Test {
protected:
    // The order matters: the bus must have the environment before the first call to the service,
    // because a process keeps the environment it was started with.
    static void SetUpTestSuite()
    {
        s_pDir = new CTempDir;
        search_test::MakeFolder(*s_pDir / "bin");
        search_test::WriteRecordingStub(*s_pDir / "bin/xdg-open");
        search_test::WriteRecordingStub(*s_pDir / "bin/tarnvale");
        ::setenv("XDG_STATE_HOME", (*s_pDir / "state").c_str(), 1);
        // The map type has to be registered with QtDBus before it can be marshalled as a message
        // argument.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QMap<QString, QString> env;
        env["XDG_STATE_HOME"] = Q(*s_pDir / "state");
        env["PATH"] = Q(*s_pDir / "bin") + ":/usr/bin:/bin";
        // Launched waits for this same file, and SetUp removes it.
        env["TV_STUB_OUT"] = Q(*s_pDir / "launched");
        QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                              "org.freedesktop.DBus", "UpdateActivationEnvironment");
        message << QVariant::fromValue(env);
        // This call blocks until the bus has replied, so no test can run ahead of the new
        // environment.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << S(reply.errorMessage());
    }
    static void TearDownTestSuite()
    {
        delete s_pDir;
        s_pDir = nullptr;
    }

    // A record left by the test before would satisfy Launched at once. If there is no such file
    // the removal fails, which does no harm.
    void SetUp() override { std::remove((*s_pDir / "launched").c_str()); }

    static std::string Dir(const std::string& strName) { return *s_pDir / strName; }

    // The index filled here belongs to the test process; the service runs in its own process and
    // sees only the saved file. The index is emptied again so that no entries carry over to the
    // next use.
    static void WriteStore(const Strings& entries)
    {
        g_folderIndex.RemoveAll();
        for (const std::string& s : entries) g_folderIndex.Append(s);
        SaveFolderIndex();
        g_folderIndex.RemoveAll();
    }

    static QDBusInterface& Shell()
    {
        // Built at the first call, when the application object and the bus environment are already
        // there. It addresses the service by its bus name and not by process, so it goes on
        // working after the service has ended and been started again.
        static QDBusInterface shell(kServiceName, kShellObjectPath, "org.gnome.Shell.SearchProvider2");
        return shell;
    }
    static QDBusInterface& Runner()
    {
        static QDBusInterface runner(kServiceName, kRunnerObjectPath, "org.kde.krunner1");
        return runner;
    }

    static Strings Initial(const Strings& terms)
    {
        const QDBusReply<QStringList> reply = Shell().call("GetInitialResultSet", ToQList(terms));
        // A failed call yields an empty list, which would look like a search without matches. This
        // check keeps tests that expect no results from passing on an error.
        EXPECT_TRUE(reply.isValid()) << S(reply.error().message());
        return ToStrings(reply.value());
    }

    static std::string ReadBytes(const std::string& strPath)
    {
        std::ifstream in(strPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // What a recording stand-in was started with (waits for it).
    static Strings Launched()
    {
        const auto bytes = search_test::AwaitFile(Dir("launched"));
        // The placeholder makes a comparison fail with a readable text when no record turns up.
        return bytes ? search_test::SplitNul(*bytes) : Strings{"<nothing was started>"};
    }

    // Set only between SetUpTestSuite and TearDownTestSuite; the static helpers dereference it
    // without a check.
    static CTempDir* s_pDir;
};

CTempDir* BusTest::s_pDir = nullptr;

TEST_F(BusTest, TheBusStartsTheServiceFromItsServiceFileAndItEndsWhenIdle)
{
    WriteStore({"/srv/started"});
    QDBusConnectionInterface* pBus = QDBusConnection::sessionBus().interface();
    // Nothing serves the name until the first call; the call starts the service and is answered.
    ASSERT_TRUE(RunUntil([&] { return !pBus->isServiceRegistered(kServiceName).value(); }));
    EXPECT_EQ(Initial({"started"}), Strings{"/srv/started"});
    EXPECT_TRUE(pBus->isServiceRegistered(kServiceName).value());
    // The test's service file gives an idle period of two seconds: the service then ends.
    bool bGone = false;
    // The watcher is set up while the name is still owned, so its loss arrives as a signal, which
    // the event loop in RunUntil delivers.
    QDBusServiceWatcher watcher(kServiceName, QDBusConnection::sessionBus(),
                                QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, [&] { bGone = true; });
    EXPECT_TRUE(RunUntil([&] { return bGone; }));
    EXPECT_EQ(Initial({"started"}), Strings{"/srv/started"});  // and starts again
}

TEST_F(BusTest, AnswersEachShellMethodForASmallStore)
{
    const std::string strMusic = Dir("Music");
    search_test::MakeFolder(strMusic);
    search_test::MakeFolder(strMusic + "/Jazz");
    // Only the folder to be opened has to exist on disk: the /srv paths are found although the
    // test never creates them.
    WriteStore({"/", s_pDir->Path(), strMusic, strMusic + "/Jazz", "/srv/jazz-archive", "/srv/other"});

    // Case is ignored, and results keep the order of the store.
    EXPECT_EQ(Initial({"JAZZ"}), (Strings{strMusic + "/Jazz", "/srv/jazz-archive"}));
    EXPECT_EQ(Initial({"nothing-of-the-kind"}), Strings{});
    // Every term must match: the Jazz folder has "jazz" but no "srv" in its path and drops out,
    // while /srv/jazz-archive has both.
    const QDBusReply<QStringList> sub =
        Shell().call("GetSubsearchResultSet", ToQList({strMusic + "/Jazz", "/srv/jazz-archive"}),
                     ToQList({"jazz", "srv"}));
    ASSERT_TRUE(sub.isValid()) << S(sub.error().message());
    EXPECT_EQ(ToStrings(sub.value()), Strings{"/srv/jazz-archive"});

    const QDBusMessage metas = Shell().call("GetResultMetas", ToQList({strMusic + "/Jazz", "/srv/jazz-archive"}));
    ASSERT_EQ(metas.type(), QDBusMessage::ReplyMessage) << S(metas.errorMessage());
    EXPECT_EQ(metas.signature(), "aa{sv}");
    // QtDBus hands over a nested container still marshalled, so it takes a cast to get at the
    // maps.
    const auto list = qdbus_cast<QList<QVariantMap>>(metas.arguments().at(0));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(S(list[0]["id"].toString()), strMusic + "/Jazz");
    EXPECT_EQ(S(list[0]["name"].toString()), "Jazz");
    EXPECT_EQ(S(list[0]["description"].toString()), strMusic + "/Jazz");
    EXPECT_EQ(S(list[0]["gicon"].toString()), "folder");
    EXPECT_EQ(S(list[1]["name"].toString()), "jazz-archive");

    // The last argument must be a uint: the call is marshalled by C++ type, and a plain 0 would go
    // out as a signed integer and change the signature.
    const QDBusMessage activated = Shell().call("ActivateResult", Q(strMusic + "/Jazz"), ToQList({"jazz"}), uint{0});
    EXPECT_EQ(activated.type(), QDBusMessage::ReplyMessage) << S(activated.errorMessage());
    EXPECT_EQ(Launched(), Strings{strMusic + "/Jazz"});

    // Without this, Launched would find the record of the folder just opened and not wait for the
    // next start.
    std::remove(Dir("launched").c_str());
    const QDBusMessage launched = Shell().call("LaunchSearch", ToQList({"music", "jazz"}), uint{0});
    EXPECT_EQ(launched.type(), QDBusMessage::ReplyMessage) << S(launched.errorMessage());
    // The two terms arrive joined by a space within one argument, not as two arguments.
    EXPECT_EQ(Launched(), (Strings{"--search=music jazz"}));
}

TEST_F(BusTest, AnswersEachRunnerMethodForASmallStore)
{
    const std::string strDocs = Dir("Docs");
    search_test::MakeFolder(strDocs);
    WriteStore({"/", s_pDir->Path(), strDocs, "/srv/docs-old", "/srv/other"});

    const QDBusMessage actions = Runner().call("Actions");
    ASSERT_EQ(actions.type(), QDBusMessage::ReplyMessage) << S(actions.errorMessage());
    EXPECT_EQ(actions.signature(), "a(sss)");

    const QDBusMessage reply = Runner().call("Match", Q("docs"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << S(reply.errorMessage());
    EXPECT_EQ(reply.signature(), "a(sssida{sv})");
    // This cast relies on the types that main registers through RegisterProviderTypes.
    const auto matches = qdbus_cast<QList<CRunnerMatch>>(reply.arguments().at(0));
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(S(matches[0].strId), strDocs);
    EXPECT_EQ(S(matches[0].strText), "Docs");
    EXPECT_EQ(S(matches[0].strIcon), "folder");
    EXPECT_EQ(S(matches[0].properties["subtext"].toString()), strDocs);
    EXPECT_EQ(S(matches[1].strId), "/srv/docs-old");
    EXPECT_GT(matches[0].dRelevance, matches[1].dRelevance);  // store order

    const QDBusReply<void> run = Runner().call("Run", Q(strDocs), QString());
    EXPECT_TRUE(run.isValid()) << S(run.error().message());
    EXPECT_EQ(Launched(), Strings{strDocs});
}

TEST_F(BusTest, ShowsOddBytesEscapedAndOpensTheExactFolder)
{
    // The lone E9 byte is not valid UTF-8, which D-Bus strings must be, so this path cannot cross
    // the bus as it is.
    const std::string strOdd = Dir("caf\xE9\n\x1B[2Jname");
    search_test::MakeFolder(strOdd);
    search_test::MakeFolder(Dir("plain"));
    WriteStore({strOdd, Dir("plain")});
    // The doubled backslashes are C++ spelling. Each odd byte is shown as four characters, so the
    // newline becomes a backslash, x, 0 and A.
    const std::string strShown = Dir("caf\\xE9\\x0A\\x1B[2Jname");

    EXPECT_EQ(Initial({"name"}), Strings{strShown});
    // The escape byte is valid UTF-8 and can travel raw in a term, while the result still comes
    // back escaped.
    EXPECT_EQ(Initial({"\x1B[2J"}), Strings{strShown});  // a term of control bytes
    const QDBusMessage metas = Shell().call("GetResultMetas", ToQList({strShown}));
    const auto list = qdbus_cast<QList<QVariantMap>>(metas.arguments().at(0));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(S(list[0]["name"].toString()), "caf\\xE9\\x0A\\x1B[2Jname");
    EXPECT_EQ(S(list[0]["description"].toString()), strShown);

    Shell().call("ActivateResult", Q(strShown), ToQList({"name"}), uint{0});
    // The identifier sent was the escaped text, yet the opener receives the original bytes: the
    // service has to map one back to the other.
    EXPECT_EQ(Launched(), Strings{strOdd});
    // An identifier the service never gave opens nothing, and is no error either.
    std::remove(Dir("launched").c_str());
    const QDBusMessage made_up = Shell().call("ActivateResult", Q("/srv/\\q"), QStringList(), uint{0});
    EXPECT_EQ(made_up.type(), QDBusMessage::ReplyMessage);
    Runner().call("Run", Q(Dir("plain")), QString());  // a later open proves the first started nothing
    EXPECT_EQ(Launched(), Strings{Dir("plain")});
}

TEST_F(BusTest, AVanishedPickIsPrunedAndTheUserIsTold)
{
    CNotifications notifications;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &notifications, QDBusConnection::ExportAllSlots));

    WriteStore({"/srv/kept", Dir("gone"), "/srv/other"});
    EXPECT_EQ(Initial({"gone"}), Strings{Dir("gone")});
    // The call returns before the service's notice arrives: the loop runs until it does.
    QDBusPendingCall call = Shell().asyncCall("ActivateResult", Q(Dir("gone")), ToQList({"gone"}), uint{0});
    // Reply and notice may come in either order, so both are awaited. Notify is a slot in this
    // process and runs only while this loop handles events.
    EXPECT_TRUE(RunUntil([&] { return call.isFinished() && !notifications.bodies.empty(); }));
    ASSERT_EQ(notifications.summaries.size(), 1);
    // In the language the bus and so the service run in (provider_bus_de: German).
    if (qEnvironmentVariable("TV_TEST_LANGUAGE") == "de") {
        EXPECT_EQ(S(notifications.summaries[0]), "Ordner nicht gefunden");
        EXPECT_EQ(S(notifications.bodies[0]),
                  Dir("gone") + " gibt es nicht mehr; er wurde aus dem Ordnerindex entfernt.");
    } else {
        EXPECT_EQ(S(notifications.summaries[0]), "Folder not found");
        EXPECT_EQ(S(notifications.bodies[0]),
                  Dir("gone") + " no longer exists; it has been removed from the folder index.");
    }
    // The pruning shows in the very next search, and the other entries keep their order.
    EXPECT_EQ(Initial({"gone"}), Strings{});
    EXPECT_EQ(Initial({"srv"}), (Strings{"/srv/kept", "/srv/other"}));

    bus.unregisterObject("/org/freedesktop/Notifications");
    bus.unregisterService("org.freedesktop.Notifications");
}

TEST_F(BusTest, AMissingOrDamagedStoreGivesNoResultsAndNoError)
{
    WriteStore({"/srv/one", "/srv/two"});
    // The two paths alone take 16 characters, so nine bytes leave a store that exists but is cut
    // short.
    ASSERT_EQ(::truncate(GetStorePath().c_str(), 9), 0);
    EXPECT_EQ(Initial({"srv"}), Strings{});
    const QDBusMessage reply = Runner().call("Match", Q("srv"));
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << S(reply.errorMessage());
    // Success here also shows that the two calls left the damaged file in place.
    ASSERT_EQ(std::remove(GetStorePath().c_str()), 0);
    EXPECT_EQ(Initial({"srv"}), Strings{});
}

TEST_F(BusTest, AStoreReplacedBetweenAndDuringCallsAnswersFromOneStore)
{
    WriteStore({"/old/x-1", "/old/x-2", "/old/x-3"});
    const Strings oldAnswer = {"/old/x-1", "/old/x-2", "/old/x-3"};
    EXPECT_EQ(Initial({"x-"}), oldAnswer);
    WriteStore({"/new/x-1", "/new/x-2"});
    const Strings newAnswer = {"/new/x-1", "/new/x-2"};
    // The previous results came from the store since replaced: the newer one answers.
    const QDBusReply<QStringList> sub = Shell().call("GetSubsearchResultSet", ToQList(oldAnswer), ToQList({"x-"}));
    // None of the earlier results is in the new store, so narrowing them down would give an empty
    // list; the full new answer is expected instead.
    EXPECT_EQ(ToStrings(sub.value()), newAnswer);
    EXPECT_EQ(Initial({"x-"}), newAnswer);

    // Replaced again and again while the service reads it: every answer is one store's.
    const std::string strStore = GetStorePath();
    WriteStore({"/old/x-1", "/old/x-2", "/old/x-3"});
    // Both versions are captured as bytes beforehand, so the writer thread never touches
    // g_folderIndex.
    const std::string strOldBytes = ReadBytes(strStore);
    WriteStore({"/new/x-1", "/new/x-2"});
    const std::string strNewBytes = ReadBytes(strStore);
    std::atomic<bool> bStop{false};
    std::thread writer([&] {
        for (int i = 0; !bStop.load(); ++i) {
            // Each round a new file, renamed over the store, as every writer replaces it.
            const std::string strNext = strStore + ".next";
            // Even rounds write the new store and odd ones the old, so the content changes with
            // each round.
            const std::string& strBytes = i % 2 ? strOldBytes : strNewBytes;
            std::FILE* pFile = std::fopen(strNext.c_str(), "wb");
            if (pFile == nullptr) break;
            const bool bWritten = std::fwrite(strBytes.data(), 1, strBytes.size(), pFile) == strBytes.size();
            // Closing comes first, so the file is complete before the rename puts it in place at
            // one stroke. A reader that already has the former file open goes on reading that one.
            if (std::fclose(pFile) != 0 || !bWritten || std::rename(strNext.c_str(), strStore.c_str()) != 0) break;
        }
    });
    int nOld = 0, nNew = 0;
    for (int i = 0; i < 200; ++i) {
        const Strings answer = Initial({"x-"});
        // An answer such as /old/x-1 with /new/x-2 equals neither list and is reported as mixed.
        if (answer == oldAnswer)
            ++nOld;
        else if (answer == newAnswer)
            ++nNew;
        else
            ADD_FAILURE() << "a mixed answer: " << testing::PrintToString(answer);
    }
    // Must come before the join, since the writer loops until it sees the flag.
    bStop = true;
    writer.join();
    // Only the sum is checked, because timing decides how many answers come from each store.
    EXPECT_EQ(nOld + nNew, 200);
}

}  // namespace

int main(int argc, char** argv)
{
    // QtDBus and the event loop need the application object, so it is created before the session
    // bus is first used.
    QCoreApplication app(argc, argv);
    RegisterProviderTypes();
    ::testing::InitGoogleTest(&argc, argv);
    // Checked once up front, so a run without a bus ends with one clear message and exit code 1
    // instead of a failure in each test.
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fputs("no session bus: run under dbus-run-session\n", stderr);
        return 1;
    }
    return RUN_ALL_TESTS();
}

#include "bus_test.moc"
