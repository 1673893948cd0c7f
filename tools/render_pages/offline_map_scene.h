/*
 * Produces the two texts the offline map is made from: OSM XML for the tile maker and a JSON style
 * for the renderer. The extract is built by small lambdas that append to shared buffers and take
 * ids from shared counters, so the order of the calls decides the ids. Tags in the extract and
 * filters in the style meet through the tile schema, so a new kind of feature needs a tag here and
 * a layer there that selects it.
 */
#pragma once

// An offline vector map for the map tab's pages: an OSM extract around the demo scene (forest,
// meadow, a lake and a river, roads, a village with houses) that tilemaker turns into an MBTiles
// file of the OpenMapTiles schema, and a style in the shape of the "bright" one for it. Names are
// read as that style reads them, from "name:latin": tilemaker's schema writes no plain "name".

#include "core/text_format.h"

#include <QByteArray>
#include <QList>

#include <utility>

// Points are (latitude, longitude) in degrees, the reverse of x, y. Nodes and ways go into
// separate buffers because way() creates its nodes as it runs, while the finished file lists nodes
// before the ways that refer to them.
inline QByteArray offlineMapExtract()
{
    using Point = std::pair<double, double>;
    QByteArray nodes;
    QByteArray ways;
    // OSM numbers nodes and ways separately, so the two ranges may overlap. As it stands the scene
    // uses nodes 1 to 87 and ways 100 to 122.
    int nextNode = 1;
    int nextWay = 100;
    const auto node = [&](Point p, const QByteArray &tags = {}) {
        const int id = nextNode++;
        // Five decimals resolve about a metre, finer than the 0.0001 degree steps used in the
        // scene.
        nodes += "  <node id=\"" + QByteArray::number(id) + "\" version=\"1\" lat=\"" + bw::formatFixed(p.first, 5).toLatin1()
            + "\" lon=\"" + bw::formatFixed(p.second, 5).toLatin1() + "\">" + tags + "</node>\n";
        return id;
    };
    // Text goes into the XML unescaped, so keys and values must not contain quotes, ampersands or
    // angle brackets.
    const auto tag = [](const char *k, const char *v) { return QByteArray("<tag k=\"") + k + "\" v=\"" + v + "\"/>"; };
    const auto way = [&](const QList<Point> &points, const QByteArray &tags, bool closed) {
        QByteArray refs;
        int first = 0;
        for (const Point &p : points) {
            const int id = node(p);
            // Zero means "not set yet", which works because node ids start at 1.
            first = first ? first : id;
            refs += "<nd ref=\"" + QByteArray::number(id) + "\"/>";
        }
        // An area is closed by naming its first node again, not by adding a fifth point: the
        // farmland's refs are 1, 2, 3, 4, 1. Lines such as roads and the river pass false and stay
        // open.
        if (closed)
            refs += "<nd ref=\"" + QByteArray::number(first) + "\"/>";
        ways += "  <way id=\"" + QByteArray::number(nextWay++) + "\" version=\"1\">" + refs + tags + "</way>\n";
    };
    // Farmland around it all (the style draws it as the background): tilemaker writes no tile
    // where nothing is, and the map would show grey squares there.
    way({{46.030, 14.475}, {46.095, 14.475}, {46.095, 14.540}, {46.030, 14.540}}, tag("landuse", "farmland"), true);
    way({{46.040, 14.490}, {46.085, 14.490}, {46.085, 14.500}, {46.070, 14.503}, {46.055, 14.499}, {46.040, 14.497}},
        tag("landuse", "forest"), true);
    way({{46.066, 14.512}, {46.074, 14.512}, {46.074, 14.522}, {46.066, 14.522}}, tag("landuse", "meadow"), true);
    way({{46.045, 14.515}, {46.049, 14.512}, {46.053, 14.516}, {46.051, 14.523}, {46.046, 14.522}},
        tag("natural", "water") + tag("name", "Jezero"), true);
    // The last point has the same coordinates as the lake's third, so the river ends on the shore,
    // though each way has a node of its own there.
    way({{46.085, 14.505}, {46.076, 14.508}, {46.068, 14.506}, {46.060, 14.510}, {46.053, 14.516}},
        tag("waterway", "river") + tag("name", "Reka"), false);
    way({{46.040, 14.506}, {46.050, 14.505}, {46.058, 14.508}, {46.066, 14.510}, {46.078, 14.516}, {46.085, 14.520}},
        tag("highway", "primary") + tag("name", "Glavna cesta"), false);
    way({{46.062, 14.495}, {46.062, 14.505}, {46.061, 14.515}, {46.060, 14.528}},
        tag("highway", "secondary") + tag("name", "Dolinska"), false);
    // Three streets along a parallel and three along a meridian cross to form the village grid.
    for (double lat : {46.0575, 46.0600, 46.0645})
        way({{lat, 14.511}, {lat, 14.522}}, tag("highway", "residential"), false);
    for (double lon : {14.513, 14.517, 14.521})
        way({{46.0565, lon}, {46.0655, lon}}, tag("highway", "residential"), false);
    way({{46.070, 14.500}, {46.075, 14.497}, {46.082, 14.496}}, tag("highway", "track"), false);
    for (const Point &corner : QList<Point>{{46.0583, 14.5115}, {46.0583, 14.5140}, {46.0583, 14.5180}, {46.0610, 14.5120},
                                            {46.0610, 14.5185}, {46.0625, 14.5140}, {46.0630, 14.5190}, {46.0655, 14.5125},
                                            {46.0590, 14.5200}}) {
        const auto [lat, lon] = corner;
        // The corner is the south-west one and the house extends north and east, about 78 m by 93
        // m here: 46.0583, 14.5115 reaches 46.0590, 14.5127.
        way({{lat, lon}, {lat + 0.0007, lon}, {lat + 0.0007, lon + 0.0012}, {lat, lon + 0.0012}}, tag("building", "yes"), true);
    }
    // Places are single tagged nodes outside any way, so the returned id is not needed.
    node({46.0612, 14.5160}, tag("place", "village") + tag("name", "Testna vas"));
    node({46.0790, 14.5020}, tag("place", "hamlet") + tag("name", "Zgornji konec"));
    // The bounds repeat the farmland rectangle by hand; change both together.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"brimwave-render\">\n"
           "  <bounds minlat=\"46.030\" minlon=\"14.475\" maxlat=\"46.095\" maxlon=\"14.540\"/>\n"
        + nodes + ways + "</osm>\n";
}

// Layers are painted in the order listed. The road casing comes before the road and is 2 wider, so
// a primary road of 7 over a casing of 9 keeps an edge of 1 on each side. Tracks are filtered out
// of both and get a dashed line instead. Labels come last, to lie on top.
inline QByteArray offlineMapStyle()
{
    // In a raw string the \n of the label stays two characters, which the JSON parser then turns
    // into a line break.
    return R"json({"version": 8, "name": "Bright (offline)",
  "sources": {"openmaptiles": {"type": "vector", "url": "https://tiles.example.org/data/v3.json"}},
  "layers": [
    {"id": "background", "type": "background", "paint": {"background-color": "#f8f4f0"}},
    {"id": "landcover-wood", "type": "fill", "source": "openmaptiles", "source-layer": "landcover",
     "filter": ["==", "class", "wood"], "paint": {"fill-color": "#6a4", "fill-opacity": 0.35}},
    {"id": "landcover-grass", "type": "fill", "source": "openmaptiles", "source-layer": "landcover",
     "filter": ["==", "class", "grass"], "paint": {"fill-color": "#d8e8c8"}},
    {"id": "water", "type": "fill", "source": "openmaptiles", "source-layer": "water",
     "paint": {"fill-color": "#a0c8f0"}},
    {"id": "waterway", "type": "line", "source": "openmaptiles", "source-layer": "waterway",
     "paint": {"line-color": "#a0c8f0", "line-width": 4}},
    {"id": "road-casing", "type": "line", "source": "openmaptiles", "source-layer": "transportation",
     "filter": ["!=", "class", "track"], "layout": {"line-cap": "round", "line-join": "round"},
     "paint": {"line-color": "#cfcdca", "line-width": ["match", ["get", "class"], "primary", 9, "secondary", 8, 6]}},
    {"id": "road-track", "type": "line", "source": "openmaptiles", "source-layer": "transportation",
     "filter": ["==", "class", "track"], "paint": {"line-color": "#b09070", "line-width": 1.5, "line-dasharray": [3, 2]}},
    {"id": "road", "type": "line", "source": "openmaptiles", "source-layer": "transportation",
     "filter": ["!=", "class", "track"], "layout": {"line-cap": "round", "line-join": "round"},
     "paint": {"line-color": ["match", ["get", "class"], "primary", "#fea", "secondary", "#fff4c6", "#ffffff"],
               "line-width": ["match", ["get", "class"], "primary", 7, "secondary", 6, 4]}},
    {"id": "building", "type": "fill", "source": "openmaptiles", "source-layer": "building",
     "paint": {"fill-color": "#dfdbd7", "fill-outline-color": "#c8c0b8"}},
    {"id": "place-label", "type": "symbol", "source": "openmaptiles", "source-layer": "place",
     "layout": {"text-field": "{name:latin}\n{name:nonlatin}", "text-size": 15},
     "paint": {"text-color": "#333", "text-halo-color": "#fff", "text-halo-width": 1.5}}]})json";
}
