/*
 * Tests the Library wrapper against a real shared library, the DYNLIB_FIXTURE file, which
 * copyAsDriver puts into a fresh temporary folder under a driver-like name. The tests cover
 * loading by path, calling exports through typed pointers, the error texts of failed loads and
 * lookups, and what unloading, destruction and moving do to a loaded library. The temporary folder
 * is declared before the Library objects that load from it, so they are destroyed first and the
 * file is let go before the folder is removed.
 */
#include <gtest/gtest.h>

#include "platform/dynlib/library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
    // QFile::copy refuses to overwrite, so a file left under this name has to go first. A failed
    // copy gives an empty string, which the callers assert on.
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
    EXPECT_TRUE(echo("OpenComm", reply, sizeof reply));
    EXPECT_STREQ(reply, "echo:OpenComm");
    // With the "echo:" prefix the answer cannot fit in 8 bytes, so the export has to refuse.
    EXPECT_FALSE(echo("a text far too long for the reply buffer", reply, 8));

    EXPECT_TRUE(lib.unload());
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_FALSE(lib.unload());
    // After unload a lookup gives null, not the old address.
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
        add(1, 2);
        // The library was freed at the end of the last round, so its state
        // does not carry over.
        EXPECT_EQ(count(), 1) << "round " << round;
    }
}

TEST(Library, FailuresAreReportedAsText)
{
    QTemporaryDir dir;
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
    // Closed first, so that the bytes are on disk when the loader reads them.
    f.close();
    EXPECT_FALSE(lib.load(notALibrary));
    EXPECT_TRUE(lib.errorText().contains("cannot load")) << lib.errorText().toStdString();

    EXPECT_FALSE(lib.load(dir.path()));

    const QString path = copyAsDriver(dir, "K3.DLL");
    // The same object that failed four loads still takes a good one.
    ASSERT_TRUE(lib.load(path)) << lib.errorText().toStdString();
    EXPECT_EQ(lib.resolve("notexported"), nullptr);
    EXPECT_EQ(lib.resolve("AddNumbers"), nullptr);  // export names match exactly
    EXPECT_TRUE(lib.errorText().contains("AddNumbers")) << lib.errorText().toStdString();
}

TEST(Library, MovedLibraryStaysLoaded)
{
    QTemporaryDir dir;
    const QString path = copyAsDriver(dir, "K4.DLL");
    Library a(path);
    ASSERT_TRUE(a.isLoaded());
    Library b(std::move(a));
    ASSERT_TRUE(b.isLoaded());
    auto add = b.resolveAs<AddFn>("addnumbers");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
}
