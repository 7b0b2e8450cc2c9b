#!/bin/sh
# qk7 render against Mapnik (Debian python3-mapnik, OGR input) on the same view of Andorra la
# Vella: the same bounding box from ../shared/osm/andorra.osm.pbf, 480 x 640 pixels, labels on.
# Both are timed over several frames in one run; reading the data is left out of both (qk7:
# opening the map and loading its cells; Mapnik: reading the extract through OGR into memory
# datasources) and reported separately.
# Usage: bench/render_vs_peer.sh [QK7_BINARY] [FRAMES]   (after `make bench`)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
qk7=${1:-$here/build/bench/tools/qk7/qk7}
frames=${2:-30}
pbf=$here/../shared/osm/andorra.osm.pbf
work=${TMPDIR:-/tmp}/qk7-render-bench
bbox=42.49,1.50,42.52,1.54
# The box seen by both: Mapnik fits the box itself; for qk7 the same view as a centre and the
# scale that fits the box's width to 480 pixels (its --bbox fit shows four times the box).
view="--center 42.505,1.52 --scale 88"
[ -x "$qk7" ] || { echo "no qk7 at $qk7 (run make bench)" >&2; exit 1; }
[ -r "$pbf" ] || { echo "no extract $pbf" >&2; exit 1; }
/usr/bin/python3 -c 'import mapnik' 2>/dev/null || { echo "python3-mapnik missing (scripts/setup --bench)" >&2; exit 1; }

# Our side: the map compiled into a temporary home with the fonts and patterns of make run.
rm -rf "$work" && mkdir -p "$work"
"$qk7" prepare --device-root "$work/device" --osm "$pbf" --name andorra > /dev/null
for aa in "" --aa; do
  echo "qk7 render $aa:"
  "$qk7" render $view $aa --frames "$frames" --time -o "$work/qk7$aa.png" \
    --device-root "$work/device" 2>&1 | sed 's/^/  /'
done
# A cold start: open the map, load the cells and draw one frame, in a fresh process.
echo "qk7 render, cold start (one frame):"
"$qk7" render $view --time -o "$work/qk7-cold.png" --device-root "$work/device" 2>&1 | sed 's/^/  /'

echo "mapnik:"
/usr/bin/python3 - "$pbf" "$bbox" "$frames" "$work/mapnik.png" <<'PY'
import sys, time
import mapnik

pbf, bbox, frames, out = sys.argv[1], [float(v) for v in sys.argv[2].split(",")], int(sys.argv[3]), sys.argv[4]
t0 = time.perf_counter()
# The extract is read once into memory datasources, as our cells are loaded before drawing.
layers = {}
for name in ("multipolygons", "lines", "points"):
    src = mapnik.Ogr(file=pbf, layer=name)
    mem = mapnik.MemoryDatasource()
    for f in src.all_features():
        mem.add_feature(f)
    layers[name] = mem
read_ms = (time.perf_counter() - t0) * 1000

srs = "+proj=longlat +datum=WGS84 +no_defs"

def rule(flt, syms):
    return "<Rule><Filter>%s</Filter>%s</Rule>" % (flt.replace("&", "&amp;").replace("<", "&lt;"), "".join(syms))

def poly(color):
    return '<PolygonSymbolizer fill="%s"/>' % color

def line(color, width):
    return ('<LineSymbolizer stroke="%s" stroke-width="%s" stroke-linecap="round" '
            'stroke-linejoin="round"/>' % (color, width))

def text(size, placement):
    return ('<TextSymbolizer face-name="DejaVu Sans Book" size="%d" fill="black" halo-fill="white" '
            'halo-radius="1" placement="%s">[name]</TextSymbolizer>' % (size, placement))

road_widths = [("motorway", "#30FF30", 8), ("trunk", "#FFA060", 7), ("primary", "#FFA060", 7),
               ("secondary", "#FFB080", 6), ("tertiary", "#FFFFA0", 5), ("unclassified", "#80D0FF", 4),
               ("residential", "#FFFFA0", 4), ("living_street", "#FFFFA0", 4), ("service", "#E0E0E0", 3),
               ("track", "#AAEEAA", 2), ("pedestrian", "#FFDDDD", 3)]
road = "[highway]='%s' or [highway]='%s_link'"
styles = {
    "areas": [rule("[landuse]='residential'", [poly("#FFDDB0")]),
              rule("[landuse]='commercial' or [landuse]='retail'", [poly("#FFA0A0")]),
              rule("[landuse]='industrial'", [poly("#D0D0D0")]),
              rule("[landuse]='forest' or [natural]='wood'", [poly("#B0F3B0")]),
              rule("[leisure]='park' or [landuse]='grass' or [landuse]='meadow'", [poly("#CEFF7B")]),
              rule("[natural]='water' or [landuse]='reservoir' or [waterway]='riverbank'", [poly("#31A2FF")]),
              rule("[building]!=''", [poly("#D9B78B")])],
    "outlines": [rule(road % (h, h), [line("#888888", w + 2)]) for h, c, w in road_widths],
    "fills": [rule(road % (h, h), [line(c, w)]) for h, c, w in road_widths] +
             [rule("[waterway]='river' or [waterway]='stream'", [line("#0000C0", 1.5)]),
              rule("[railway]='rail'", [line("#000000", 2)])],
    "street names": [rule("[highway]!='' and [name]!=''", [text(10, "line")])],
    "place names": [rule("[place]='town' or [place]='city'", [text(13, "point")]),
                    rule("[place]='village' or [place]='suburb'", [text(11, "point")])],
}
layer_styles = [("areas", ["areas"]), ("lines", ["outlines", "fills", "street names"]),
                ("points", ["place names"])]
xml = '<Map background-color="#FFFFAA" srs="%s">' % srs
xml += "".join('<Style name="%s">%s</Style>' % (n, "".join(r)) for n, r in styles.items())
xml += "".join('<Layer name="%s" srs="%s">%s</Layer>' % (n, srs, "".join("<StyleName>%s</StyleName>" % s for s in st))
               for n, st in layer_styles)
xml += "</Map>"
m = mapnik.Map(480, 640)
mapnik.load_map_from_string(m, xml)
for layer, source in zip(m.layers, ("multipolygons", "lines", "points")):
    layer.datasource = layers[source]
m.zoom_to_box(mapnik.Box2d(bbox[1], bbox[0], bbox[3], bbox[2]))
image = mapnik.Image(480, 640)
first_ms = None
times = []
for i in range(frames):
    t = time.perf_counter()
    mapnik.render(m, image)
    ms = (time.perf_counter() - t) * 1000
    if first_ms is None:
        first_ms = ms
    else:
        times.append(ms)
image.save(out, "png")
print("  reading the extract %.1f ms, first frame %.2f ms, frame %.3f ms (mean of %d, best %.3f ms)"
      % (read_ms, first_ms, sum(times) / len(times), len(times), min(times)))
PY
echo "pictures: $work/qk7.png $work/qk7--aa.png $work/mapnik.png"
