#include "engine/content/resource_kind.h"

namespace engine {

std::string_view resourceKindName(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::Sprite:
      return "sprite";
    case ResourceKind::Sound:
      return "sound";
    case ResourceKind::Font:
      return "font";
    case ResourceKind::Animation:
      return "animation";
  }
  return "?";
}

bool resourceKindFromName(std::string_view word, ResourceKind& kind) {
  // A kind left out of this list would have a word but never parse.
  for (ResourceKind k : {ResourceKind::Sprite, ResourceKind::Sound, ResourceKind::Font, ResourceKind::Animation}) {
    if (resourceKindName(k) == word) {
      kind = k;
      return true;
    }
  }
  return false;
}

}  // namespace engine
