#pragma once

#include <QObject>

namespace bw {

// Base of the observable state holders: views connect to changed() and rebuild.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    explicit ChangeNotifier(QObject *parent = nullptr) : QObject(parent) {}

    // Called by the owning scope when it goes; a disposed holder stays silent.
    virtual void dispose() { m_disposed = true; }
    bool isDisposed() const { return m_disposed; }

    void notifyListeners()
    {
        if (!m_disposed)
            emit changed();
    }

signals:
    void changed();

private:
    bool m_disposed = false;
};

} // namespace bw
