#pragma once
// Components used only by the content tests: one field of every kind, a dependency, a check
// and a required reference, registered into a registry of the test's own so the tests do not
// move when the game registers more classes.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace content_test {

struct FxMover : engine::Component {
  // speed, count and active start nonzero, so a field left alone reads differently from one set to
  // 0 or false.
  float speed = 2.5f;
  int count = 3;
  bool active = true;
  std::string label = "none";
  engine::Color tint{1, 1, 1, 1};
  engine::GameObject* target = nullptr;
  std::vector<engine::GameObject*> waypoints;
  std::uint32_t mask = 0;
  std::string data;
  std::string sprite;
};

struct FxBody : engine::Component {
  float mass = 1;
};

// Holds no data: its dependence on FxBody exists only in the registration, by type name, and not
// in the C++ type.
struct FxNeedsBody : engine::Component {};

struct FxChecked : engine::Component {
  float limit = 1;
};

struct FxRequired : engine::Component {
  engine::GameObject* point = nullptr;
};

/// Typed fields: an enum held as its index, and references to components of other objects.
struct FxLink : engine::Component {
  // The order must match the name list given to enumeration() in registerTestTypes: Fly has index
  // 1, and so does "fly" there. Reorder both together.
  enum class Gait { Walk, Fly, Swim };
  Gait gait = Gait::Fly;
  FxBody* body = nullptr;
  std::vector<FxBody*> bodies;
};

inline void registerTestTypes(engine::Registry& r) {
  using namespace engine;
  r.add<FxMover>("FxMover")
      .field("speed", &FxMover::speed, "units/s")
      .field("count", &FxMover::count)
      .field("active", &FxMover::active)
      .field("label", &FxMover::label)
      .field("tint", &FxMover::tint)
      .field("target", &FxMover::target)
      .custom("waypoints", FieldKind::ObjectList,
              [](FxMover& m, const FieldValue& v) { m.waypoints = std::get<std::vector<GameObject*>>(v); })
      .layerMask("mask", &FxMover::mask)
      .field("data", &FxMover::data, "a data file", FieldKind::File)
      .resource("sprite", &FxMover::sprite, engine::ResourceKind::Sprite, "drawn on the mover");
  r.add<FxBody>("FxBody").field("mass", &FxBody::mass);
  r.add<FxNeedsBody>("FxNeedsBody").needs("FxBody");
  r.add<FxChecked>("FxChecked").field("limit", &FxChecked::limit).check([](FxChecked& c, auto& problems) {
    if (c.limit <= 0) problems.push_back("limit must be positive");
  });
  r.add<FxRequired>("FxRequired").field("point", &FxRequired::point, "the marker", true);
  r.add<FxLink>("FxLink")
      .enumeration("gait", &FxLink::gait, "Gait", {"walk", "fly", "swim"})
      .reference("body", &FxLink::body, "FxBody", "the body it follows", true)
      .references("bodies", &FxLink::bodies, "FxBody");
}

inline const engine::Registry& testRegistry() {
  // Built on the first call and kept until the program exits, so references to it stay valid
  // across tests.
  static engine::Registry r = [] {
    engine::Registry reg;
    registerTestTypes(reg);
    return reg;
  }();
  return r;
}

// Lets describe print an unset reference without dereferencing it.
inline std::string name(const engine::GameObject* o) { return o ? o->name() : std::string("null"); }

/// Everything the loader sets, as text: two scenes load the same when their descriptions match.
inline std::string describe(const engine::Scene& scene) {
  std::ostringstream out;
  out.precision(5);
  out << std::fixed;
  for (const auto& o : scene.objects()) {
    const auto p = o->position();
    const auto s = o->localScale();
    out << o->id() << " " << o->name() << " tag=" << o->tag() << " layer=" << o->layer() << " pos=" << p.x << "," << p.y
        << " angle=" << o->rotation().angleZ() << " scale=" << s.x << "," << s.y << " size=" << o->size().x << ","
        << o->size().y << " parent=" << name(o->parent()) << "\n";
    for (const auto& c : o->components()) {
      out << "  " << c->typeName();
      if (auto* m = dynamic_cast<FxMover*>(c.get())) {
        out << " speed=" << m->speed << " count=" << m->count << " active=" << m->active << " label=" << m->label
            << " tint=" << m->tint.r << "," << m->tint.g << "," << m->tint.b << "," << m->tint.a
            << " target=" << name(m->target) << " mask=" << m->mask << " data=" << m->data << " sprite=" << m->sprite
            << " waypoints=";
        for (auto* w : m->waypoints) out << name(w) << ";";
      } else if (auto* b = dynamic_cast<FxBody*>(c.get())) {
        out << " mass=" << b->mass;
      } else if (auto* k = dynamic_cast<FxChecked*>(c.get())) {
        out << " limit=" << k->limit;
      } else if (auto* q = dynamic_cast<FxRequired*>(c.get())) {
        out << " point=" << name(q->point);
      }
      out << "\n";
    }
  }
  return out.str();
}

}  // namespace content_test
