// Started by startup_bench: a bare Qt Widgets program that shows one window of the application's
// size with one label; the preloaded probe reports its first painted frame.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Brimwave SAR"));
    window.setGeometry(10, 10, 1280, 720);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Brimwave SAR")));
    window.show();
    return application.exec();
}
