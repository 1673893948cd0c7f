#pragma once

#include <QByteArray>
#include <QLibrary>
#include <QString>

#include <memory>
#include <utility>

// The factory of a program module is its only exported symbol, with C linkage.
#if defined(_WIN32)
#define BW_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define BW_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace bw {

// A part of the program that is loaded when it is first needed: a shared library in the folder
// "data" beside the program, holding one platform implementation behind a factory function. The
// Qt modules such a part links (Bluetooth, Positioning, Sensors) come into the process with it,
// so the program's start does not pay for them. Once loaded, a module stays for the life of the
// process: the objects its factory made live until then. A module carries its own copy of the
// core helpers, so code inside it sees its own clock and log state, not the program's.
class ProgramModule {
public:
    // `path`: the module's absolute file name (see inProgramFolder).
    ProgramModule(QString path, QByteArray factoryName);
    // The module named `name` in the program's folder, or the file `path` when one is given. The
    // folder is looked up at the first load: it is known only once the application object exists.
    static std::unique_ptr<ProgramModule> named(const char *name, QByteArray factoryName, QString path = QString());
    ~ProgramModule();
    ProgramModule(const ProgramModule &) = delete;
    ProgramModule &operator=(const ProgramModule &) = delete;

    // The file of the module named `name` ("qt_ble_central") in the folder "data" beside the
    // program; never the current folder.
    static QString inProgramFolder(const QString &name);

    // The factory, loading the module at the first call. Null when the module cannot be loaded
    // or has no such factory, with the reason in error(); a later call tries again.
    template <class Factory>
    Factory factory()
    {
        return reinterpret_cast<Factory>(resolve());
    }
    const QString &error() const { return m_error; }

    // What the factory makes of `args`; null when the module cannot be loaded (the reason in
    // error()) or its factory made nothing (the reason `madeNothing`), with that reason in `why`.
    template <class Factory, class... Args>
    auto make(QString *why, const QString &madeNothing, Args &&...args)
    {
        const Factory made = factory<Factory>();
        auto *object = made ? made(std::forward<Args>(args)...) : nullptr;
        if (!object && why)
            *why = made ? madeNothing : m_error;
        return object;
    }

private:
    QFunctionPointer resolve();

    QString m_path;
    QString m_name; // looked up in the program's folder while m_path is empty
    QByteArray m_factoryName;
    std::unique_ptr<QLibrary> m_library;
    QFunctionPointer m_factory = nullptr;
    QString m_error;
};

} // namespace bw
