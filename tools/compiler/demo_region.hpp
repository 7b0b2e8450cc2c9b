#pragma once
// The embedded default region: a deterministic OpenStreetMap XML document around 47.5 N,
// 19.05 E with a town, two villages, streets with house numbers and postcodes, a motorway with
// junctions and a toll section, main and local roads, a river with bridges and a ferry, a lake
// with an island, forests, a park, a railway, points of interest and turn restrictions.

#include <string>

namespace compiler {

std::string DemoOsmXml();

}  // namespace compiler
