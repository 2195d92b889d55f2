/*
 * Loads copies of a small fixture library from temporary folders and calls its exports through the
 * pointers that Library resolves. The fixture counts its calls in a global, and that counter shows
 * whether a load got a fresh image or one already in the process. Paths, checked folder and name
 * pairs, and open descriptors are each tried as ways to load. A resolved pointer is used only
 * while its Library is still loaded, and failures are told apart by the error text and the
 * untrusted flag.
 */
#include <gtest/gtest.h>

#include "platform/dynlib/library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using canteen::dynlib::Library;

namespace {

using AddFn = int (*)(int, int);
using EchoFn = bool (*)(const char*, char*, int);
using CountFn = int (*)();

// The fixture under a driver's kind of name, "CY/K1.DLL", in a temp site.
QString copyAsDriver(const QTemporaryDir& dir, const QString& name)
{
    QDir(dir.path()).mkpath("CY");
    const QString path = dir.filePath("CY/" + name);
    // QFile::copy refuses to overwrite, so an earlier copy of the same name has to go first. A
    // failed copy is reported as an empty path, which the tests check before loading.
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(DYNLIB_FIXTURE), path))
        return {};
    return path;
}

} // namespace

TEST(Library, LoadsByPathAndCallsExports)
{
    QTemporaryDir dir;
    const QString path = copyAsDriver(dir, "K1.DLL");
    ASSERT_FALSE(path.isEmpty());

    Library lib;
    ASSERT_TRUE(lib.load(path)) << lib.errorText().toStdString();
    EXPECT_TRUE(lib.isLoaded());
    EXPECT_EQ(lib.path(), path);

    auto add = lib.resolveAs<AddFn>("addnumbers");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(20, 22), 42);

    auto echo = lib.resolveAs<EchoFn>("echotext");
    ASSERT_NE(echo, nullptr);
    char reply[32] = {};
    // The reply needs 14 bytes: 5 for the prefix, 8 for the text and 1 for the terminator.
    EXPECT_TRUE(echo("OpenComm", reply, sizeof reply));
    EXPECT_STREQ(reply, "echo:OpenComm");
    // The size passed is 8 although the buffer has 32 bytes. The fixture needs 5 + 40 + 1 = 46, so
    // it returns false before writing.
    EXPECT_FALSE(echo("a text far too long for the reply buffer", reply, 8));

    EXPECT_TRUE(lib.unload());
    EXPECT_FALSE(lib.isLoaded());
    // Unloading succeeds once; with nothing loaded it returns false, and resolve gives a null
    // pointer.
    EXPECT_FALSE(lib.unload());
    EXPECT_EQ(lib.resolve("addnumbers"), nullptr);
}

TEST(Library, FreedLibraryStartsAfresh)
{
    QTemporaryDir dir;
    const QString path = copyAsDriver(dir, "K2.DLL");
    ASSERT_FALSE(path.isEmpty());
    for (int round = 0; round < 2; ++round) {
        Library lib(path);
        ASSERT_TRUE(lib.isLoaded()) << lib.errorText().toStdString();
        auto add = lib.resolveAs<AddFn>("addnumbers");
        auto count = lib.resolveAs<CountFn>("callcount");
        ASSERT_TRUE(add && count);
        // addnumbers raises the counter and callcount only reads it. An image that outlived its
        // round would answer 2 in the second one.
        add(1, 2);
        // The library was freed at the end of the last round, so its state
        // does not carry over.
        EXPECT_EQ(count(), 1) << "round " << round;
    }
}

TEST(Library, FailuresAreReportedAsText)
{
    QTemporaryDir dir;
    // One object goes through all the failures below and then loads a good file, so a failed load
    // must leave it reusable.
    Library lib;

    EXPECT_FALSE(lib.load(dir.filePath("CY/missing.DLL")));
    EXPECT_TRUE(lib.errorText().contains("not found")) << lib.errorText().toStdString();

    // A bare name is not looked up in the library folders.
    EXPECT_FALSE(lib.load("libQt6Core.so.6"));
    EXPECT_FALSE(lib.isLoaded());

    const QString notALibrary = dir.filePath("garbage.DLL");
    QFile f(notALibrary);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a library");
    // Closing flushes the text to disk, so the loader meets the content and not an empty file.
    f.close();
    EXPECT_FALSE(lib.load(notALibrary));
    EXPECT_TRUE(lib.errorText().contains("cannot load")) << lib.errorText().toStdString();

    EXPECT_FALSE(lib.load(dir.path()));

    const QString path = copyAsDriver(dir, "K3.DLL");
    ASSERT_TRUE(lib.load(path)) << lib.errorText().toStdString();
    // The fixture defines this function without the export mark, so it exists in the library but
    // not among its visible symbols.
    EXPECT_EQ(lib.resolve("notexported"), nullptr);
    EXPECT_EQ(lib.resolve("AddNumbers"), nullptr); // export names match exactly
    EXPECT_TRUE(lib.errorText().contains("AddNumbers")) << lib.errorText().toStdString();
}

TEST(Library, MovedLibraryStaysLoaded)
{
    QTemporaryDir dir;
    const QString path = copyAsDriver(dir, "K4.DLL");
    Library a(path);
    ASSERT_TRUE(a.isLoaded());
    // Both objects are destroyed at the end of the test, so the move must leave a without the
    // handle that b now owns.
    Library b(std::move(a));
    ASSERT_TRUE(b.isLoaded());
    auto add = b.resolveAs<AddFn>("addnumbers");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
}

namespace {

// Takes the full octal mode; chmod, unlike file creation, is not reduced by the umask.
void setMode(const QString& path, int mode)
{
    ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
}

} // namespace

// Only a regular file in a folder, neither a symlink and neither writable by
// anyone but its owner, is loaded; a refusal says why.
TEST(Library, LoadTrustedChecksTheFolderAndTheFile)
{
    QTemporaryDir dir, elsewhere;
    const QString cy = dir.filePath("CY");
    const QString good = copyAsDriver(dir, "K5.DLL");
    ASSERT_FALSE(good.isEmpty());
    // Modes are set explicitly because the umask and the permissions copied from the fixture would
    // otherwise decide the outcome.
    setMode(cy, 0755);
    setMode(good, 0755);
    const QString outside = elsewhere.filePath("K6.DLL");
    ASSERT_TRUE(QFile::copy(QStringLiteral(DYNLIB_FIXTURE), outside));
    ASSERT_TRUE(QFile::link(outside, cy + "/LINK.DLL"));
    // 0775 adds write permission for the group and 0757 for everybody else, so each bit is tested
    // by itself.
    for (const auto& [name, mode] : {std::pair{"GROUP.DLL", 0775}, std::pair{"WORLD.DLL", 0757}}) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(DYNLIB_FIXTURE), cy + "/" + name));
        setMode(cy + "/" + name, mode);
    }
    ASSERT_TRUE(QDir(cy).mkdir("DIR.DLL"));
    ASSERT_TRUE(QFile::link(cy, dir.filePath("CYLINK")));

    struct Case {
        QString folder;
        const char* name;
        bool loads;
        bool untrusted;
        const char* why;
    };
    // The row with "../CY/K5.DLL" leads to the same good file as the first row, so the form of the
    // name alone causes the refusal. Absent files and folders fail without being marked untrusted.
    const Case cases[] = {
        {cy, "K5.DLL", true, false, ""},
        {cy + "/", "K5.DLL", true, false, ""},
        {cy, "LINK.DLL", false, true, "symlink"},
        {cy, "GROUP.DLL", false, true, "other users"},
        {cy, "WORLD.DLL", false, true, "other users"},
        {cy, "DIR.DLL", false, true, "not a regular file"},
        {cy, "../CY/K5.DLL", false, true, "not a file name"},
        {dir.filePath("CYLINK"), "K5.DLL", false, true, "symlink"},
        {cy, "MISSING.DLL", false, false, "not found"},
        {dir.filePath("NOWHERE"), "K5.DLL", false, false, "not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.folder + " " + c.name).toStdString());
        // A new object for each row keeps the error text and flags of the row before out of the
        // checks.
        Library lib;
        EXPECT_EQ(lib.loadTrusted(c.folder, c.name), c.loads) << lib.errorText().toStdString();
        EXPECT_EQ(lib.isLoaded(), c.loads);
        EXPECT_EQ(lib.untrusted(), c.untrusted);
        EXPECT_TRUE(lib.errorText().contains(c.why)) << lib.errorText().toStdString();
        if (c.loads) {
            auto add = lib.resolveAs<AddFn>("addnumbers");
            ASSERT_NE(add, nullptr);
            EXPECT_EQ(add(40, 2), 42);
        }
    }
    // A folder others may write.
    setMode(cy, 0777);
    Library lib;
    // This file loaded in the table above; only the mode of its folder has changed since.
    EXPECT_FALSE(lib.loadTrusted(cy, "K5.DLL"));
    EXPECT_TRUE(lib.untrusted());
    EXPECT_TRUE(lib.errorText().contains("other users")) << lib.errorText().toStdString();
    setMode(cy, 0755);
}

// Two files loaded through descriptors, the second one opened after the
// first one's descriptor was closed (so the system may give it the same
// number): each library is its own, with its own state.
TEST(Library, DescriptorNumbersNeverMixUpTwoFiles)
{
    QTemporaryDir dir;
    const QString first = copyAsDriver(dir, "K7.DLL"), second = copyAsDriver(dir, "K8.DLL");
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    setMode(dir.filePath("CY"), 0755);
    // The caller owns the descriptor and closes it after loading; the library stays usable without
    // it.
    auto openFile = [](const QString& path) { return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC); };
    Library a, b;
    int fd = openFile(first);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(a.loadDescriptor(fd)) << a.errorText().toStdString();
    ::close(fd);
    // open hands out the lowest free number, which is usually the one just closed.
    fd = openFile(second);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(b.loadDescriptor(fd)) << b.errorText().toStdString();
    ::close(fd);
    auto addA = a.resolveAs<AddFn>("addnumbers");
    auto countA = a.resolveAs<CountFn>("callcount");
    auto countB = b.resolveAs<CountFn>("callcount");
    ASSERT_TRUE(addA && countA && countB);
    addA(1, 1);
    addA(2, 2);
    EXPECT_EQ(countA(), 2);
    EXPECT_EQ(countB(), 0) << "the second file was loaded as the first one";

    // Unloaded and loaded again through a new descriptor: still right.
    EXPECT_TRUE(a.unload());
    // The system loader knows a file by its identity, so this handle shares the image b holds. Its
    // counter is still 0 because addnumbers was called only in the first file.
    fd = openFile(second);
    ASSERT_TRUE(a.loadDescriptor(fd));
    ::close(fd);
    EXPECT_EQ(a.resolveAs<CountFn>("callcount")(), 0); // the same file as b, b's state
}
