#pragma once

#include "prefs/preference_store.h"

#include <QTemporaryDir>

#include <memory>

namespace bw::test {

// A fresh preference store in a temporary folder, installed as the process-wide one while the
// object lives.
class TempPreferenceStore {
public:
    TempPreferenceStore() : m_store(std::make_unique<PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.json"))))
    {
        // Tests read what reached the file after one event-loop turn.
        m_store->setFlushIntervalMs(0);
        PreferenceStore::setInstance(m_store.get());
    }
    ~TempPreferenceStore() { PreferenceStore::setInstance(nullptr); }
    TempPreferenceStore(const TempPreferenceStore &) = delete;
    TempPreferenceStore &operator=(const TempPreferenceStore &) = delete;

    PreferenceStore &store() { return *m_store; }
    PreferenceStore *operator->() { return m_store.get(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PreferenceStore> m_store;
};

} // namespace bw::test
