#pragma once

#include <QString>
#include <memory>

#include "platform/dynlib/export.h"

namespace canteen::dynlib {

// A library loaded from one file, given by its path, as LoadLibrary with a
// full path does: no search of library folders, no added prefix or suffix,
// so "CY/K1.DLL" loads exactly that file. Freed by unload() or when the
// object goes away. Failures leave a text in errorText().
class CANTEEN_DYNLIB_API Library {
public:
    using Function = void (*)();

    Library();
    explicit Library(const QString& path); // loads; check isLoaded()
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;

    // Loads the file (freeing a library loaded before). False when the file
    // is missing or is not a library this process can load.
    bool load(const QString& path);

    // Loads the library file `name` directly inside `folder` only when both
    // can be trusted: neither is a symlink, both belong to this user or the
    // administrator (root) and nobody else may write them, and the file is a
    // regular file. What is loaded is the very file that was checked,
    // through its descriptor, so a file or symlink swapped in after the
    // check is never run. A refusal sets untrusted() and says why in
    // errorText().
    bool loadTrusted(const QString& folder, const QString& name);

    // Loads the open file `descriptor` after the checks of the file above
    // (the folder it came from is the caller's to check). The descriptor
    // stays the caller's; the library keeps its own.
    bool loadDescriptor(int descriptor);

    // True when the last load was refused by the checks of loadTrusted() or
    // loadDescriptor() (not when the file was no library).
    bool untrusted() const;
    bool isLoaded() const;
    QString path() const;

    // The export of that exact name, or nullptr when the library has none
    // (or none is loaded).
    Function resolve(const char* name) const;
    template <typename F>
    F resolveAs(const char* name) const
    {
        return reinterpret_cast<F>(resolve(name));
    }

    // Frees the library; true when one was loaded and is released.
    bool unload();

    QString errorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace canteen::dynlib
