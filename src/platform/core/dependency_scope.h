#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace bw {

// A scope of shared objects, each created by its factory at its first read and owned by the scope.
// Entries are registered in order; a factory may read only entries registered before its own.
// When the scope goes, the entries that were created are disposed and destroyed in reverse order
// of creation.
class DependencyScope {
public:
    DependencyScope() = default;
    ~DependencyScope() { clear(); }
    DependencyScope(const DependencyScope &) = delete;
    DependencyScope &operator=(const DependencyScope &) = delete;

    template <class T>
    void provide(std::function<std::unique_ptr<T>(DependencyScope &)> factory,
                 std::function<void(T &)> dispose = {})
    {
        const auto key = std::type_index(typeid(T));
        if (m_entries.count(key))
            throw std::logic_error("DependencyScope: entry provided twice");
        Entry entry;
        entry.order = m_entries.size();
        entry.create = [factory = std::move(factory)](DependencyScope &scope) -> std::shared_ptr<void> {
            return std::shared_ptr<T>(factory(scope));
        };
        if (dispose)
            entry.dispose = [dispose = std::move(dispose)](void *object) { dispose(*static_cast<T *>(object)); };
        m_entries.emplace(key, std::move(entry));
    }

    template <class T>
    T &read()
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        if (it == m_entries.end())
            throw std::logic_error("DependencyScope: no entry for the requested type");
        Entry &entry = it->second;
        if (!entry.object) {
            if (entry.creating)
                throw std::logic_error("DependencyScope: an entry read itself while being created");
            entry.creating = true;
            auto object = entry.create(*this);
            entry.creating = false;
            entry.object = std::move(object);
            m_creationOrder.push_back(&entry);
            if (m_onCreated)
                m_onCreated(std::type_index(typeid(T)));
        }
        return *static_cast<T *>(entry.object.get());
    }

    template <class T>
    bool isCreated() const
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        return it != m_entries.end() && it->second.object != nullptr;
    }

    // Observer of first creations (tests and diagnostics).
    void setOnCreated(std::function<void(std::type_index)> callback) { m_onCreated = std::move(callback); }

    void clear()
    {
        while (!m_creationOrder.empty()) {
            Entry *entry = m_creationOrder.back();
            m_creationOrder.pop_back();
            if (entry->dispose)
                entry->dispose(entry->object.get());
            entry->object.reset();
        }
    }

private:
    struct Entry {
        size_t order = 0;
        bool creating = false;
        std::function<std::shared_ptr<void>(DependencyScope &)> create;
        std::function<void(void *)> dispose;
        std::shared_ptr<void> object;
    };
    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<Entry *> m_creationOrder;
    std::function<void(std::type_index)> m_onCreated;
};

} // namespace bw
