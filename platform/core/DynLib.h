#pragma once
// Loading a shared library by the name the program was designed with
// ("SNDPORT.DLL", "LAME_ENC.DLL", ...). One name map serves every caller; the
// program folder is searched first, then the system search path.

#include <QString>

namespace kls {

// The Linux file name of a library known by its Windows name (case-insensitive);
// a name not in the map is returned as it is.
QString MapLibraryName(const QString &WindowsName);

// Points a Windows name at another file name (or back at the built-in one with
// an empty Target). For tests that must see a missing or partial library.
void SetLibraryNameMapping(const QString &WindowsName, const QString &Target);

// The program to start for one known by its Windows name ("LAME.EXE" is the
// lame program): a name with a folder as it stands; a bare name from the
// executable's folder when it is there, else from the search path; a name
// found nowhere comes back as it is (starting it then fails).
QString ProgramPath(const QString &WindowsName);

// Folder of the running executable, ending in "/".
QString ExecutableFolder();

// dlopen of the mapped name from the executable's folder, then by name through
// the system search path. Null when neither works.
void *LoadLibraryByName(const QString &WindowsName);

// Why the last LoadLibraryByName of this thread found nothing, as the system
// loader said it (for the library of the program folder when that exists,
// else for the search path); empty after a success.
QString LibraryLoadError();

// dlsym; null when the handle is null or the symbol is missing.
void *LibrarySymbol(void *Handle, const char *Name);

// Sets Function to the symbol Name of Handle; true when it was found.
template <class TFunction> bool BindSymbol(void *Handle, const char *Name, TFunction &Function)
{
    Function = reinterpret_cast<TFunction>(LibrarySymbol(Handle, Name));
    return Function != nullptr;
}

// dlclose; null handles are ignored.
void FreeLibraryHandle(void *Handle);

} // namespace kls
