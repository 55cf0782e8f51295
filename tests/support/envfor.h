#pragma once
// An environment variable set for a scope, and put back as it was (unset
// when it was not set) when the scope ends.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kva::test {

class EnvFor {
public:
    EnvFor(const char* name, const QString& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value.toUtf8());
    }
    ~EnvFor() {
        if (had_) qputenv(name_, old_);
        else qunsetenv(name_);
    }
    EnvFor(const EnvFor&) = delete;
    EnvFor& operator=(const EnvFor&) = delete;

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

} // namespace kva::test
