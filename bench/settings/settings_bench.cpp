// The settings store on the collector's path: one record pointer saved per
// swipe (a changed value, so a write of the whole file each time) in a file
// of the size a site's DI-Roriz.ini reaches (60 keys), and the reads between
// saves. Reported as operations per second.
#include "platform/settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct Folder {
    QTemporaryDir dir;
    QByteArray old = qgetenv("XDG_CONFIG_HOME");
    Folder() {
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        kva::resetSettingsCache();
        for (int i = 0; i < 60; ++i)
            kva::SaveSetting("DI-Roriz", i < 30 ? "Startup" : "Rev", "Key" + QString::number(i),
                             "value " + QString::number(i));
    }
    ~Folder() {
        kva::resetSettingsCache();
        qputenv("XDG_CONFIG_HOME", old);
    }
};

// SaveSetting of a pointer that moves on each time.
void BM_SavePointer(benchmark::State& state) {
    Folder f;
    qint64 pointer = 100000;
    for (auto _ : state) kva::SaveSetting("DI-Roriz", "Rev", "GetCounter001", QString::number(++pointer));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SavePointer)->UseRealTime();

// GetSetting then SaveSetting, as SaveRecord does per swipe.
void BM_GetThenSavePointer(benchmark::State& state) {
    Folder f;
    qint64 pointer = 100000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kva::GetSetting("DI-Roriz", "Rev", "GetCounter001"));
        kva::SaveSetting("DI-Roriz", "Rev", "GetCounter001", QString::number(++pointer));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetThenSavePointer)->UseRealTime();

// GetSetting of a file nobody changed.
void BM_GetUnchanged(benchmark::State& state) {
    Folder f;
    for (auto _ : state) benchmark::DoNotOptimize(kva::GetSetting("DI-Roriz", "Startup", "Key7"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetUnchanged)->UseRealTime();

} // namespace
