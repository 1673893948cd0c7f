// Draws a map view offscreen to PNG: tiles made here and served by a local HTTP server on
// 127.0.0.1 through the view's own network provider, with the sample scene of demo_scene.h.
//   render_map [--center LAT,LNG] [--zoom Z] [--rotation DEG] [--size WxH] [--scale N]
//              [--scene demo|lines|empty] [--counts C,S,L,P] OUTPUT.png
// It waits until no tile is pending (at most 10 s) before it draws. A page that holds a map view
// can be drawn the same way: show it offscreen, wait for MapView::pendingTileCount() to reach 0,
// then QWidget::render().

#include "demo_scene.h"

#include "mapview/map_view.h"
#include "support/local_http_server.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

using namespace bw::map;

// Parses, serves, shows, waits and draws in one pass. Returns 2 for bad arguments and 1 when the
// server cannot start or the PNG cannot be written; tiles still pending give a warning on stderr
// but do not change the exit code.
int main(int argc, char **argv)
{
    // QApplication picks its platform plugin when it is constructed, so this has to come first. A
    // value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws a map view with a sample scene to a PNG file."));
    parser.addHelpOption();
    const QCommandLineOption center(QStringLiteral("center"), QStringLiteral("Centre, LAT,LNG."), QStringLiteral("lat,lng"),
                                    QStringLiteral("46.0569,14.5058"));
    const QCommandLineOption zoom(QStringLiteral("zoom"), QStringLiteral("Zoom (fractional)."), QStringLiteral("z"),
                                  QStringLiteral("13"));
    const QCommandLineOption rotation(QStringLiteral("rotation"), QStringLiteral("Rotation in degrees."),
                                      QStringLiteral("deg"), QStringLiteral("0"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("View size."), QStringLiteral("WxH"),
                                  QStringLiteral("800x600"));
    const QCommandLineOption scale(QStringLiteral("scale"), QStringLiteral("Device pixel ratio."), QStringLiteral("n"),
                                   QStringLiteral("1"));
    const QCommandLineOption scene(QStringLiteral("scene"), QStringLiteral("demo (everything), lines, or empty."),
                                   QStringLiteral("name"), QStringLiteral("demo"));
    const QCommandLineOption counts(QStringLiteral("counts"),
                                    QStringLiteral("Contacts, SAR markers, lines and rectangles, long-line points."),
                                    QStringLiteral("c,s,l,p"), QStringLiteral("40,12,16,400"));
    for (const QCommandLineOption &option : {center, zoom, rotation, size, scale, scene, counts})
        parser.addOption(option);
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG file to write."));
    // Ends the program itself on --help or an unknown option.
    parser.process(application);
    const QString output = parser.positionalArguments().value(0);
    if (output.isEmpty()) {
        std::fprintf(stderr, "no output file given\n");
        return 2;
    }
    const QStringList latLng = parser.value(center).split(QLatin1Char(','));
    const QStringList wh = parser.value(size).split(QLatin1Char('x'));
    const QStringList numbers = parser.value(counts).split(QLatin1Char(','));
    if (latLng.size() != 2 || wh.size() != 2 || numbers.size() != 4) {
        std::fprintf(stderr, "bad --center, --size or --counts\n");
        return 2;
    }
    const bw::LatLng where{latLng[0].toDouble(), latLng[1].toDouble()};
    // toInt gives 0 for text that is no number, which the clamp raises to 16. The upper bound
    // holds the image to 16384 pixels a side at the largest --scale.
    const QSize viewSize(std::clamp(wh[0].toInt(), 16, 4096), std::clamp(wh[1].toInt(), 16, 4096));

    // The server and the cache folder are declared before the view, so both outlive it on return.
    bw::test::LocalHttpServer server;
    if (!server.start()) {
        std::fprintf(stderr, "could not start the local tile server\n");
        return 1;
    }
    // Static, so that the handler can use it without a capture. The groups are z, x and y, the
    // order of both TileCoord and the URL template.
    static const QRegularExpression tilePath(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)\\.png$"));
    server.setHandler([](const bw::test::LocalHttpServer::Request &request) {
        const QRegularExpressionMatch match = tilePath.match(QString::fromLatin1(request.path));
        if (!match.hasMatch())
            return bw::test::LocalHttpServer::Response{.status = 404};
        const TileCoord tile{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
        return bw::test::LocalHttpServer::Response{.body = demo::tilePng(tile), .contentType = "image/png"};
    });

    // A fresh folder for each run, so no tile from an earlier run can slip into the picture.
    QTemporaryDir cache;
    MapView view(nullptr, MapOptions{.initialCenter = where,
                                     .initialZoom = parser.value(zoom).toDouble(),
                                     .initialRotation = parser.value(rotation).toDouble(),
                                     .tileCacheDirectory = cache.path()});
    const QString urlTemplate = server.baseUrl() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
    const QString sceneName = parser.value(scene);
    demo::SceneCounts sceneCounts{numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt()};
    // Overrides --counts for the markers; the rectangles, the trail and the tiles stay.
    if (sceneName == QLatin1String("lines"))
        sceneCounts.contacts = sceneCounts.sarMarkers = 0;
    // A name other than lines or empty ends up in the full scene.
    if (sceneName == QLatin1String("empty"))
        view.setLayers({TileLayer{.urlTemplate = urlTemplate, .userAgent = "brimwave-render-map"}});
    else
        view.setLayers(demo::sceneLayers(where, sceneCounts, true, {}, urlTemplate));

    const qreal ratio = std::clamp(parser.value(scale).toDouble(), 1.0, 4.0);
    // The widget counts as shown, so it can be laid out and painted, but no window appears.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(viewSize);
    view.show();
    // The grabbed picture is thrown away. The call makes the view lay out and paint at its final
    // size before the wait, since a pending count of 0 read too early would end the loop at once.
    view.grab();
    QElapsedTimer waited;
    waited.start();
    // Network replies are delivered by the event loop, so it has to turn here; a plain sleep would
    // leave the tiles pending until the limit.
    while (view.pendingTileCount() > 0 && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (view.pendingTileCount() > 0)
        std::fprintf(stderr, "tiles still pending after 10 s; drawing what there is\n");

    // Pixel size is view size times ratio: 800x600 at 2 gives 1600x1200. The ratio is set before
    // the painter starts, so the painter keeps working in view coordinates.
    QImage image(viewSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.render(&painter);
    painter.end();
    if (!image.save(output, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(output));
        return 1;
    }
    std::printf("%s\n", qPrintable(output));
    return 0;
}
