#pragma once
// A small class registry in place of the COM one. A component library
// registers its classes (class identifier, programmatic identifier, library
// path) in one INI file of the user's config folder,
// $XDG_CONFIG_HOME/kva/classes.ini (default ~/.config/kva/classes.ini);
// a program creates an object from the class identifier alone: the registry
// loads the registered library and asks its DllGetClassObject.
//
// A component library exports the four entry points below with C linkage and
// the COM names and roles:
//   HRESULT DllRegisterServer();    writes its classes into the registry
//   HRESULT DllUnregisterServer();  removes them
//   HRESULT DllGetClassObject(const char* clsid, const char* iid, void** object);
//                                   hands out a new object of the class,
//                                   owned by the caller, as the interface iid
//   HRESULT DllCanUnloadNow();      S_OK when none of its objects is alive
// Identifiers are UUID texts; braces and letter case do not matter.
#include <QString>
#include <cstdint>
#include <optional>

namespace kva::com {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x8004F003u);
inline constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);

inline bool succeeded(HRESULT hr) { return hr >= 0; }
// "0x80040154" and a short name for the codes above.
QString describe(HRESULT hr);

using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(const char* clsid, const char* iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();

struct ClassEntry {
    QString clsid;   // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"
    QString progId;  // "Library.Class"
    QString name;    // the class name, for people reading the file
    QString library; // absolute path of the shared library
};

// The registry file (its folder is created when something is written, readable
// by its owner only, like the settings folder it shares).
QString registryFile();

// The canonical "{...}" lower-case form of a UUID text, or an empty text
// when it is not one.
QString normalizeId(const QString& id);

// Writes (or overwrites) one class. The library path must be absolute.
bool registerClass(const ClassEntry& entry, QString* error = nullptr);

// Removes a class and its programmatic identifier. With a library path given,
// only a registration for that library is removed: S_FALSE when the class is
// registered for another library, or not at all.
HRESULT unregisterClass(const QString& clsid, const QString& library = QString(),
                        QString* error = nullptr);

std::optional<ClassEntry> findClass(const QString& clsid);
// The class identifier a programmatic identifier names, or an empty text.
QString clsidFromProgId(const QString& progId);

// The object of class clsid as interface iid (CoCreateInstance): loads the
// registered library, which stays loaded for the rest of the run, and calls
// its DllGetClassObject. On failure *object is null, the code says why and
// *error holds a sentence for the operator.
HRESULT createInstance(const QString& clsid, const QString& iid, void** object,
                       QString* error = nullptr);

} // namespace kva::com
