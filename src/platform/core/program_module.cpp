/*
 * Finds, checks and loads a program module, then looks up its factory. The work waits until the
 * factory is first asked for; a success is kept, while a failure leaves its reason in the error
 * text and the next call starts over.
 */
#include "core/program_module.h"

#include "core/library_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace bw {

ProgramModule::ProgramModule(QString path, QByteArray factoryName)
    : m_path(std::move(path)), m_factoryName(std::move(factoryName))
{
}

std::unique_ptr<ProgramModule> ProgramModule::named(const char *name, QByteArray factoryName, QString path)
{
    // An empty path stays empty here and is filled in by resolve().
    auto module = std::make_unique<ProgramModule>(std::move(path), std::move(factoryName));
    module->m_name = QString::fromLatin1(name);
    return module;
}

// The library is never unloaded (QLibrary's destructor leaves it mapped).
ProgramModule::~ProgramModule() = default;

QString ProgramModule::inProgramFolder(const QString &name)
{
#if defined(_WIN32)
    const QString suffix = QStringLiteral(".dll");
#else
    const QString suffix = QStringLiteral(".so");
#endif
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("data/") + name + suffix);
}

QFunctionPointer ProgramModule::resolve()
{
    if (m_factory)
        return m_factory;
    // Drops the reason of an earlier failed attempt, so the text always belongs to this one.
    m_error.clear();
    if (m_path.isEmpty())
        m_path = inProgramFolder(m_name);
    if (!QFileInfo::exists(m_path)) {
        m_error = QStringLiteral("Program module not found: ") + m_path;
        return nullptr;
    }
    // A file cut short would crash the loader instead of failing it.
    if (const auto problem = checkApplicationLibrary(m_path)) {
        m_error = QStringLiteral("Cannot load program module ") + *problem;
        return nullptr;
    }
    // Made only once the path is settled, and kept after a failed load so that a later call can
    // try again with it.
    if (!m_library)
        m_library = std::make_unique<QLibrary>(m_path);
    if (!m_library->load()) {
        m_error = QStringLiteral("Cannot load program module: ") + m_library->errorString();
        return nullptr;
    }
    m_factory = m_library->resolve(m_factoryName.constData());
    if (!m_factory)
        m_error = QStringLiteral("Program module ") + m_path + QStringLiteral(" has no factory ") +
                  QString::fromLatin1(m_factoryName);
    return m_factory;
}

} // namespace bw
