// Libraries planted where the support library is written: in the shared
// temp folder (where it used to be written) and in the suite's own folder,
// as files and as symlinks. A planted library's constructor would write a
// marker file; the marker must stay absent, in this process and in the host.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "domain/bridge.h"
#include "domain/support_library.h"
#include "platform/core/host_environment.h"
#include "support/test_site.h"

using namespace canteen;
using namespace canteen::domain;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

class Planted : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shared.isValid() && runtime.isValid() && elsewhere.isValid());
        EndBridgeModule();
        HostEnvironment::setTempFolder(QString());   // the suite's own folder, as in production
        planted = elsewhere.filePath("planted.so");
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLANTED_LIBRARY), planted));
        plantedBytes = bytes(planted);
        ASSERT_FALSE(plantedBytes.isEmpty());
    }
    void TearDown() override
    {
        EndBridgeModule();
        HostEnvironment::setTempFolder(QString());
    }

    static QByteArray bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A copy of the planted library at `path`, or a symlink there to it.
    void plant(const QString& path, bool symlink)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        if (symlink)
            ASSERT_TRUE(QFile::link(planted, path)) << path.toStdString();
        else
            ASSERT_TRUE(QFile::copy(planted, path)) << path.toStdString();
    }
    QString ownFolder() const { return runtime.path() + "/canteen"; }
    bool markerWritten() const { return QFileInfo::exists(marker); }

    testsupport::TestSite site;
    QTemporaryDir shared;      // stands for the shared temp folder ($TMPDIR, /tmp)
    QTemporaryDir runtime;     // the user's runtime folder
    QTemporaryDir elsewhere;   // where the planted library and the marker live
    QString planted;
    QByteArray plantedBytes;
    QString marker = elsewhere.filePath("marker");
    ScopedEnv markerEnv{"CANTEEN_PLANTED_MARKER", marker};
    ScopedEnv tmpEnv{"TMPDIR", shared.path()};
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path()};
};

TEST_F(Planted, TheSharedTempFolderIsNeverUsed)
{
    struct Case {
        const char* relative;
        bool symlink;
    };
    const Case cases[] = {{"CH9326.DLL", false}, {"CH9326.DLL", true}, {"haswell/CH9326.DLL", false}, {"haswell/CH9326.DLL", true}};
    for (const Case& c : cases) {
        const QString at = shared.path() + "/" + QLatin1String(c.relative);
        plant(at, c.symlink);
        StartBridgeModule();
        EXPECT_FALSE(markerWritten()) << c.relative << (c.symlink ? " (symlink)" : "");
        EXPECT_TRUE(SupportLibraryLoaded()) << SupportLibraryProblem().toStdString();
        EXPECT_EQ(TempFolder(), ownFolder() + "/");
        EXPECT_EQ(bytes(ownFolder() + "/CH9326.DLL"), SupportLibraryBytes());
        // Nothing is written through the planted name either.
        EXPECT_EQ(bytes(planted), plantedBytes) << c.relative;
        EXPECT_EQ(bytes(at), plantedBytes) << c.relative;
        EndBridgeModule();
        QFile::remove(at);
    }
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(ownFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A runtime folder that others may write (set to the shared temp folder,
// say) is passed over for the user's cache folder.
TEST_F(Planted, ARuntimeFolderOthersMayWriteIsPassedOver)
{
    ::chmod(QFile::encodeName(shared.path()).constData(), 01777);
    QTemporaryDir cache;
    ScopedEnv runtimeIsShared("XDG_RUNTIME_DIR", shared.path());
    ScopedEnv cacheEnv("XDG_CACHE_HOME", cache.path());
    plant(shared.path() + "/canteen/CH9326.DLL", false);
    EXPECT_EQ(TempFolder(), cache.path() + "/canteen/tmp/");
    StartBridgeModule();
    EXPECT_TRUE(SupportLibraryLoaded()) << SupportLibraryProblem().toStdString();
    EXPECT_FALSE(markerWritten());
    EXPECT_EQ(bytes(shared.path() + "/canteen/CH9326.DLL"), plantedBytes);
}

TEST_F(Planted, APlantInTheOwnFolderIsReplacedBeforeLoading)
{
    for (bool symlink : {false, true}) {
        StartBridgeModule();   // makes the folder
        EndBridgeModule();
        plant(ownFolder() + "/CH9326.DLL", symlink);
        StartBridgeModule();
        EXPECT_FALSE(markerWritten()) << (symlink ? "symlink" : "file");
        EXPECT_TRUE(SupportLibraryLoaded()) << SupportLibraryProblem().toStdString();
        EXPECT_FALSE(QFileInfo(ownFolder() + "/CH9326.DLL").isSymLink());
        EXPECT_EQ(bytes(ownFolder() + "/CH9326.DLL"), SupportLibraryBytes());
        EXPECT_EQ(bytes(planted), plantedBytes);
        EndBridgeModule();
    }
}

TEST_F(Planted, AFolderOthersCouldChangeIsRefused)
{
    // The folder a symlink to someone's folder holding the planted library.
    QTemporaryDir theirs;
    plant(theirs.filePath("CH9326.DLL"), false);
    ASSERT_TRUE(QFile::link(theirs.path(), ownFolder()));
    StartBridgeModule();
    EXPECT_FALSE(SupportLibraryLoaded());
    EXPECT_FALSE(SupportLibraryProblem().isEmpty());
    EXPECT_FALSE(markerWritten());
    EndBridgeModule();
    QFile::remove(ownFolder());

    // A folder of ours that group or others may write.
    ASSERT_TRUE(QDir().mkpath(ownFolder()));
    plant(ownFolder() + "/CH9326.DLL", false);
    ::chmod(QFile::encodeName(ownFolder()).constData(), 0777);
    StartBridgeModule();
    EXPECT_FALSE(SupportLibraryLoaded());
    EXPECT_TRUE(SupportLibraryProblem().contains("other users")) << SupportLibraryProblem().toStdString();
    EXPECT_FALSE(markerWritten());
    EXPECT_EQ(bytes(ownFolder() + "/CH9326.DLL"), plantedBytes);   // not touched either
    EndBridgeModule();

    // A folder of another user (only root can make one here).
    if (::geteuid() == 0) {
        ::chmod(QFile::encodeName(ownFolder()).constData(), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(ownFolder()).constData(), 65534, 65534), 0);
        StartBridgeModule();
        EXPECT_FALSE(SupportLibraryLoaded());
        EXPECT_TRUE(SupportLibraryProblem().contains("another user")) << SupportLibraryProblem().toStdString();
        EXPECT_FALSE(markerWritten());
        EndBridgeModule();
    }
}

// Someone swaps the planted library in and out under the name while the
// module starts again and again: what is loaded is only ever the file whose
// bytes were checked.
TEST_F(Planted, SwappingTheFileDuringTheStartLoadsNothingPlanted)
{
    StartBridgeModule();
    EndBridgeModule();
    const QString folder = TempFolder();
    const QByteArray target = QFile::encodeName(folder + "CH9326.DLL");
    const QByteArray good = SupportLibraryBytes();
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (int n = 0; !stop; ++n) {
            const QString temp = folder + QStringLiteral("swap.%1").arg(n);
            if (n % 2) {
                QFile::copy(planted, temp);
            } else {
                QFile f(temp);
                if (f.open(QIODevice::WriteOnly))
                    f.write(good);
            }
            std::rename(QFile::encodeName(temp).constData(), target.constData());
        }
    });
    int loaded = 0;
    for (int i = 0; i < 300 && !markerWritten(); ++i) {
        StartBridgeModule();
        loaded += SupportLibraryLoaded();
        EndBridgeModule();
    }
    stop = true;
    swapper.join();
    EXPECT_FALSE(markerWritten());
    EXPECT_GT(loaded, 0);   // the module's own bytes still load between the swaps
}

// The host loads the plug-ins, and with them the support library, with the
// planted libraries in the shared temp folder.
TEST_F(Planted, TheHostLoadsNoPlantedLibrary)
{
    plant(shared.path() + "/CH9326.DLL", true);
    plant(shared.path() + "/haswell/CH9326.DLL", false);
    auto run = [&](const QStringList& args, const QString& input, const QString& password) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("CANTEEN_PASSWORD", password);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CANTEEN_BINARY_DIR "/bin/canteen-host"), args);
        p.write(input.toUtf8());
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.exitCode();
    };
    ASSERT_EQ(run({"--site", site.folder(), "--set-password", "admin"}, "pw\n", QString()), 0);
    const QString png = site.path("w.png");
    EXPECT_EQ(run({"--site", site.folder(), "--module", "732", "--operator", "admin", "--screenshot", png}, QString(), "pw"), 0);
    EXPECT_TRUE(QFileInfo::exists(png));
    EXPECT_FALSE(markerWritten());
    EXPECT_EQ(bytes(ownFolder() + "/CH9326.DLL"), SupportLibraryBytes());
}

// The marker does show when the planted library is loaded: the test can see a load.
TEST_F(Planted, TheMarkerShowsALoad)
{
    QLibrary lib(planted);
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    EXPECT_TRUE(markerWritten());
    lib.unload();
}

} // namespace
