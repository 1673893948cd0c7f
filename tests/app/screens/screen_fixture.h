#pragma once

#include "core/clock.h"
#include "app_scope.h"
#include "core/dependency_scope.h"
#include "core/scope_lookup.h"
#include "l10n/app_localizations.h"
#include "providers/connection_provider.h"
#include "l10n/localization_scope.h"
#include "support/fake_location_service.h"
#include "support/fake_share_service.h"
#include "support/qt_printers.h"
#include "support/simulated_radio.h"
#include "support/task_probe.h"
#include "support/temp_preference_store.h"
#include "ui/dialogs.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/transient_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace screens_test {

// A shown window with a navigator over a root page, the root's dependency scope with the radio
// link on a simulated radio, the English catalogue, a fresh preference store, and fake location
// and share services; animations off, time virtual.
class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        bw::ui::setAnimationsEnabled(false);
        radio.scanBatches = {{bw::BleScanResult{.deviceId = "C0:FF:EE:00:00:01", .name = "Brimwave 01", .rssi = -55}}};
        provideAppScope(scope, AppScopeOptions{.bleCentral = &radio});
        window = new QWidget;
        window->resize(420, 900);
        bw::attachScope(window, &scope);
        LocalizationScope::attach(window, l10n);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new bw::ui::Navigator(window);
        layout->addWidget(navigator);
        navigator->push(new QWidget);
        window->show();
        flush();
    }

    void TearDown() override
    {
        delete window;
        flush();
        scope.clear();
        bw::ui::setAnimationsEnabled(true);
    }

    ConnectionProvider &connection() { return scope.read<ConnectionProvider>(); }

    // Runs queued calls and deferred deletes until nothing is left.
    static void flush()
    {
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // Lets the radio answer and the page's waits resume: virtual time in small steps, with the
    // event loop turned between them.
    void settle(qint64 ms = 500)
    {
        for (qint64 passed = 0; passed < ms; passed += 20) {
            flush();
            clock.advance(20);
        }
        flush();
    }

    void connectRadio()
    {
        auto connected = bw::test::probe(connection().connectToDevice("C0:FF:EE:00:00:01"));
        settle(400);
        ASSERT_TRUE(connected->succeeded());
        ASSERT_EQ(connection().deviceInfo().connectionState, ConnectionState::connected);
    }

    template <class Page>
    Page *push(Page *page)
    {
        navigator->push(page);
        flush();
        return page;
    }

    bw::ui::TransientBar *bar() const { return bw::ui::TransientBar::current(navigator); }
    QString barText() const { return bar() ? bar()->text() : QString(); }
    std::optional<bw::ui::BarKind> barKind() const
    {
        return bar() ? std::optional<bw::ui::BarKind>(bar()->kind()) : std::nullopt;
    }

    // The open dialog, if any.
    bw::ui::Dialog *dialog() const
    {
        return qobject_cast<bw::ui::Dialog *>(bw::ui::Overlay::topmost(navigator));
    }
    // Presses the open dialog's action with `text`.
    void pressDialogAction(const QString &text)
    {
        auto *open = dialog();
        ASSERT_NE(open, nullptr) << text.toStdString();
        QAbstractButton *button = open->actionButton(text);
        ASSERT_NE(button, nullptr) << text.toStdString();
        button->click();
        flush();
    }

    // The child of `parent` of type W whose tooltip (or text, for buttons) is `name`.
    template <class W>
    static W *findNamed(QWidget *parent, const QString &name)
    {
        for (W *widget : parent->findChildren<W *>()) {
            if (widget->toolTip() == name || widget->objectName() == name || widget->accessibleName() == name)
                return widget;
            if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->text() == name)
                return widget;
        }
        return nullptr;
    }

    // Opens the popup menu of `button` and picks the entry with `text`.
    void chooseFromMenu(QAbstractButton *button, const QString &text)
    {
        ASSERT_NE(button, nullptr);
        button->click();
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        bool found = false;
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                found = true;
                break;
            }
        }
        menu->close();
        ASSERT_TRUE(found) << text.toStdString();
        flush();
    }

    bw::ManualClock clock;
    bw::ScopedClock scopedClock{clock};
    bw::test::TempPreferenceStore prefs;
    bw::test::FakeLocationService location;
    bw::test::ScopedLocationService scopedLocation{location};
    bw::test::FakeShareService share;
    bw::test::ScopedShareService scopedShare{share};
    bw::test::SimulatedRadio radio;
    const AppLocalizations *l10n = &LocalizationScope::catalogueFor(QStringLiteral("en"));
    bw::DependencyScope scope;
    QWidget *window = nullptr;
    bw::ui::Navigator *navigator = nullptr;
};

} // namespace screens_test
