#pragma once
// Parsed content documents kept on disk between runs, so that a level's first load in a run
// reads its map's values instead of parsing its text again: nlohmann's lexer takes about a
// millisecond over a level's 100 kB, reading the kept values a few dozen microseconds.
//
// A kept document is keyed by its file's path and the hash of the text it was parsed from; the
// caller always reads the text and gives it, so an edited file is never answered from the cache
// (the text's size is compared too). Files too small to gain are not kept. A cache file that is
// damaged in any way is ignored and made again. The cache lives beside the sprite rasters in
// the preference folder; without one, nothing is kept and every load parses.

#include <memory>
#include <string>
#include <string_view>

#include "engine/content/json_document.h"

namespace engine {

/// The folder cache files go to ("" turns the cache off); the preference folder's
/// "cache/documents/" unless set.
void setDocumentCacheFolder(std::string folder);
const std::string& documentCacheFolder();

/// The document kept for the file at `path` when it was parsed from exactly `text`, or null.
std::shared_ptr<const JsonDocument> cachedDocument(const std::string& path, std::string_view text);
/// Keeps `doc`, parsed from `text` of the file at `path`, replacing what was kept for the
/// file before. A cache that cannot be written is reported once and left alone.
void keepDocument(const std::string& path, std::string_view text, const JsonDocument& doc);

/// Documents answered from the cache, and written to it, since the program started.
long long documentCacheHits();
long long documentCacheWrites();

}  // namespace engine
