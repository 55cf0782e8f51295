/*
 * Maps class identifiers to shared libraries in an INI file and turns an identifier into a live
 * object by loading the library behind it. Nothing is cached here: each operation computes the
 * file path again and opens its own QSettings on it, so the file is the only state the functions
 * share. Identifiers pass through normalizeId before they are used as keys or compared, which lets
 * differently written forms of one UUID meet on the same entry. Registering and unregistering keep
 * two sections in step, the class entries and the reverse entries from programmatic identifier to
 * class. Creating an object runs from the lookup through the library load to the library's own
 * factory function.
 */
#include "platform/classregistry.h"
#include "platform/sitefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSettings>
#include <QUuid>

namespace kva::com {
namespace {

// File layout (QSettings INI; keys are case-sensitive, so identifiers are
// kept in lower case without braces):
//   [CLSID]
//   <uuid>\InprocServer32=<absolute library path>
//   <uuid>\ProgID=<Library.Class>
//   <uuid>\Name=<class name>
//   [ProgID]
//   <Library.Class>\CLSID={<uuid>}
QString bare(const QString& normalized) { return normalized.mid(1, normalized.size() - 2); }

// An empty text means no error, and callers test for just that. QSettings reports trouble only
// through its status, so this is asked after opening and again after sync().
QString fileStatus(const QSettings& s) {
    switch (s.status()) {
    case QSettings::NoError: return QString();
    case QSettings::AccessError: return QStringLiteral("the class registry %1 cannot be read or written").arg(s.fileName());
    case QSettings::FormatError: return QStringLiteral("the class registry %1 is damaged").arg(s.fileName());
    }
    // A status outside the three cases counts as no error.
    return QString();
}

// Callers may pass null when they want only the result code or the bool.
void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// Keys under [ProgID] that point at clsid (an older registration may have
// used another spelling of the programmatic identifier).
QStringList progIdsOf(QSettings& s, const QString& clsid) {
    QStringList found;
    s.beginGroup(QStringLiteral("ProgID"));
    // Inside the group the names come without the "ProgID/" prefix, so callers put it back before
    // removing a key.
    for (const QString& p : s.childGroups())
        if (normalizeId(s.value(p + QStringLiteral("/CLSID")).toString()) == clsid) found << p;
    // Leaves the group again, since the callers go on to use full keys such as "CLSID/..." on the
    // same object.
    s.endGroup();
    return found;
}

} // namespace

// Gives REGDB_E_CLASSNOTREG as "0x80040154 (REGDB_E_CLASSNOTREG)"; a code without a name here
// comes out as the number alone.
QString describe(HRESULT hr) {
    const char* name = nullptr;
    switch (hr) {
    case S_OK: name = "S_OK"; break;
    case S_FALSE: name = "S_FALSE"; break;
    case E_NOINTERFACE: name = "E_NOINTERFACE"; break;
    case E_POINTER: name = "E_POINTER"; break;
    case E_FAIL: name = "E_FAIL"; break;
    case E_OUTOFMEMORY: name = "E_OUTOFMEMORY"; break;
    case E_INVALIDARG: name = "E_INVALIDARG"; break;
    case CLASS_E_CLASSNOTAVAILABLE: name = "CLASS_E_CLASSNOTAVAILABLE"; break;
    case REGDB_E_CLASSNOTREG: name = "REGDB_E_CLASSNOTREG"; break;
    case SELFREG_E_CLASS: name = "SELFREG_E_CLASS"; break;
    case CO_E_DLLNOTFOUND: name = "CO_E_DLLNOTFOUND"; break;
    case CO_E_ERRORINDLL: name = "CO_E_ERRORINDLL"; break;
    default: break;
    }
    // The cast shows the 32 bits as they are, since failure codes are negative as HRESULT. Padding
    // to eight digits makes S_FALSE "0x00000001".
    const QString code = QStringLiteral("0x%1").arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0'));
    return name ? QStringLiteral("%1 (%2)").arg(code, QLatin1String(name)) : code;
}

// An XDG_CONFIG_HOME that is set but empty counts as not set.
QString registryFile() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kva/classes.ini");
}

QString normalizeId(const QString& id) {
    const QUuid u = QUuid::fromString(id.trimmed());
    // QUuid gives the null UUID for text it cannot parse, so a null UUID written out in full is
    // refused as well.
    if (u.isNull()) return QString();
    return u.toString(QUuid::WithBraces).toLower();
}

// All checks of the entry come before the file is touched, so a refused entry changes nothing.
bool registerClass(const ClassEntry& entry, QString* error) {
    const QString clsid = normalizeId(entry.clsid);
    if (clsid.isEmpty()) {
        setError(error, QStringLiteral("\"%1\" is not a class identifier").arg(entry.clsid));
        return false;
    }
    if (entry.library.isEmpty() || !QDir::isAbsolutePath(entry.library)) {
        setError(error, QStringLiteral("the library path \"%1\" is not absolute").arg(entry.library));
        return false;
    }
    // QSettings takes slashes as group separators: "A/B" would become group A with a subgroup B,
    // and the lookups, which list only the direct children of [ProgID], would not find it.
    if (!entry.progId.isEmpty() && (entry.progId.contains('/') || entry.progId.contains('\\'))) {
        setError(error, QStringLiteral("\"%1\" is not a programmatic identifier").arg(entry.progId));
        return false;
    }
    const QString file = registryFile();
    if (!makePrivateFolder(QFileInfo(file).absolutePath())) {
        setError(error, QStringLiteral("cannot create the folder of %1").arg(file));
        return false;
    }
    QSettings s(file, QSettings::IniFormat);
    // Checked before the first change, so a file that could not be read or parsed is not edited
    // further.
    if (QString st = fileStatus(s); !st.isEmpty()) {
        setError(error, st);
        return false;
    }
    // Drop programmatic identifiers that pointed here before, so a rename
    // leaves nothing stale behind.
    for (const QString& p : progIdsOf(s, clsid))
        if (p != entry.progId) s.remove(QStringLiteral("ProgID/") + p);
    const QString key = QStringLiteral("CLSID/") + bare(clsid);
    // Clears the whole group first; otherwise an old ProgID or Name would survive when the new
    // entry leaves that field empty.
    s.remove(key);
    s.setValue(key + QStringLiteral("/InprocServer32"), entry.library);
    if (!entry.progId.isEmpty()) {
        s.setValue(key + QStringLiteral("/ProgID"), entry.progId);
        s.setValue(QStringLiteral("ProgID/") + entry.progId + QStringLiteral("/CLSID"), clsid);
    }
    if (!entry.name.isEmpty()) s.setValue(key + QStringLiteral("/Name"), entry.name);
    // Writes now, so that a failure shows in the status below; left to the destructor, it would go
    // unreported.
    s.sync();
    if (QString st = fileStatus(s); !st.isEmpty()) {
        setError(error, st);
        return false;
    }
    return true;
}

HRESULT unregisterClass(const QString& clsidText, const QString& library, QString* error) {
    const QString clsid = normalizeId(clsidText);
    if (clsid.isEmpty()) {
        setError(error, QStringLiteral("\"%1\" is not a class identifier").arg(clsidText));
        return E_INVALIDARG;
    }
    const QString file = registryFile();
    // S_FALSE still passes succeeded(), so removing a class that is not there is no failure for
    // the caller.
    if (!QFileInfo::exists(file)) return S_FALSE;
    QSettings s(file, QSettings::IniFormat);
    if (QString st = fileStatus(s); !st.isEmpty()) {
        setError(error, st);
        return SELFREG_E_CLASS;
    }
    const QString key = QStringLiteral("CLSID/") + bare(clsid);
    const QString registered = s.value(key + QStringLiteral("/InprocServer32")).toString();
    if (registered.isEmpty()) return S_FALSE;
    if (!library.isEmpty()) {
        // Another build's copy owns the registration now: leave it alone.
        const QString mine = QFileInfo(library).canonicalFilePath();
        const QString theirs = QFileInfo(registered).canonicalFilePath();
        // Equal texts match even when the library file is gone. Otherwise the canonical paths
        // decide, so a symbolic link and its target count as one library. canonicalFilePath() is
        // empty for a missing file, and without the isEmpty() test two different missing files
        // would match.
        if (registered != library && (mine.isEmpty() || mine != theirs)) return S_FALSE;
    }
    for (const QString& p : progIdsOf(s, clsid)) s.remove(QStringLiteral("ProgID/") + p);
    s.remove(key);
    s.sync();
    if (QString st = fileStatus(s); !st.isEmpty()) {
        setError(error, st);
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

// An unreadable file, an unknown class and a malformed identifier all give nullopt; a caller that
// must tell them apart has to check beforehand, as createInstance does.
std::optional<ClassEntry> findClass(const QString& clsidText) {
    const QString clsid = normalizeId(clsidText);
    const QString file = registryFile();
    if (clsid.isEmpty() || !QFileInfo::exists(file)) return std::nullopt;
    QSettings s(file, QSettings::IniFormat);
    if (s.status() != QSettings::NoError) return std::nullopt;
    const QString key = QStringLiteral("CLSID/") + bare(clsid);
    ClassEntry e;
    e.clsid = clsid;
    e.library = s.value(key + QStringLiteral("/InprocServer32")).toString();
    // The library path is what makes an entry a registration; without it the other values count
    // for nothing.
    if (e.library.isEmpty()) return std::nullopt;
    e.progId = s.value(key + QStringLiteral("/ProgID")).toString();
    e.name = s.value(key + QStringLiteral("/Name")).toString();
    return e;
}

QString clsidFromProgId(const QString& progId) {
    const QString file = registryFile();
    if (progId.isEmpty() || !QFileInfo::exists(file)) return QString();
    QSettings s(file, QSettings::IniFormat);
    if (s.status() != QSettings::NoError) return QString();
    s.beginGroup(QStringLiteral("ProgID"));
    // Walks the names instead of reading one key, because keys in the file are case-sensitive
    // while this match is not: "lib.class" finds "Lib.Class". The first match wins.
    for (const QString& p : s.childGroups())
        if (p.compare(progId, Qt::CaseInsensitive) == 0)
            return normalizeId(s.value(p + QStringLiteral("/CLSID")).toString());
    return QString();
}

HRESULT createInstance(const QString& clsidText, const QString& iidText, void** object, QString* error) {
    // Comes first because the output is set to null next, which makes it null on every later
    // failure.
    if (!object) {
        setError(error, QStringLiteral("no place for the object was given"));
        return E_POINTER;
    }
    *object = nullptr;
    const QString clsid = normalizeId(clsidText);
    const QString iid = normalizeId(iidText);
    if (clsid.isEmpty() || iid.isEmpty()) {
        setError(error, QStringLiteral("\"%1\" / \"%2\" is not a class and interface identifier")
                            .arg(clsidText, iidText));
        return E_INVALIDARG;
    }
    const QString file = registryFile();
    // Opened here only to name the cause: findClass would report a damaged file as a class that is
    // not registered.
    if (QFileInfo::exists(file)) {
        QSettings s(file, QSettings::IniFormat);
        if (QString st = fileStatus(s); !st.isEmpty()) {
            setError(error, QStringLiteral("class %1 is not registered: %2").arg(clsid, st));
            return REGDB_E_CLASSNOTREG;
        }
    }
    const std::optional<ClassEntry> entry = findClass(clsid);
    if (!entry) {
        setError(error, QStringLiteral("class %1 is not registered in %2").arg(clsid, file));
        return REGDB_E_CLASSNOTREG;
    }
    // Only an absolute path is loaded: a bare name would go through the
    // loader's search path and could pick up some other file.
    if (!QDir::isAbsolutePath(entry->library)) {
        setError(error, QStringLiteral("class %1 is registered with the library path \"%2\", which is not absolute")
                            .arg(clsid, entry->library));
        return CO_E_DLLNOTFOUND;
    }
    // The library is never unloaded: objects it hands out may live to the end
    // of the run, and unloading under them would pull the code away.
    QLibrary lib(entry->library);
    if (!lib.load()) {
        setError(error, QStringLiteral("the library of class %1 cannot be loaded: %2").arg(clsid, lib.errorString()));
        return CO_E_DLLNOTFOUND;
    }
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(lib.resolve("DllGetClassObject"));
    if (!getClassObject) {
        setError(error, QStringLiteral("the library %1 has no DllGetClassObject").arg(entry->library));
        return CO_E_ERRORINDLL;
    }
    // The factory receives bare pointers into these arrays, so both must live until the call
    // returns. A normalized UUID is plain ASCII, so Latin-1 loses nothing.
    const QByteArray c = clsid.toLatin1();
    const QByteArray i = iid.toLatin1();
    // Received in a local, so whatever a failing factory leaves here does not reach the caller.
    void* made = nullptr;
    const HRESULT hr = getClassObject(c.constData(), i.constData(), &made);
    if (!succeeded(hr) || !made) {
        setError(error, QStringLiteral("the library %1 did not create class %2: %3")
                            .arg(entry->library, clsid, describe(hr)));
        // A success code without an object must not pass as success: S_FALSE with a null pointer
        // returns E_FAIL, while the error text still shows the library's own code.
        return succeeded(hr) ? E_FAIL : hr;
    }
    *object = made;
    return S_OK;
}

} // namespace kva::com
