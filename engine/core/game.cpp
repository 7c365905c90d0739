#include "engine/core/game.h"

#include <algorithm>

#include "engine/base/log.h"
#include "engine/core/time.h"
#include "engine/core/virtual_axes.h"

namespace engine {
namespace {
Game* g_current = nullptr;
}

Game::Game(std::vector<std::string> catalogue, SceneFactory factory)
    : catalogue_(std::move(catalogue)), factory_(std::move(factory)), previous_(g_current) {
  g_current = this;
}

Game::~Game() {
  // Destroyed here rather than with the members, so component teardown still runs before g_current
  // changes. Scene listeners are not told.
  scene_.reset();
  if (g_current == this) g_current = previous_;
}

Game* Game::current() { return g_current; }

int Game::buildIndexOf(std::string_view name) const {
  auto it = std::find(catalogue_.begin(), catalogue_.end(), name);
  return it == catalogue_.end() ? -1 : static_cast<int>(it - catalogue_.begin());
}

bool Game::loadNow(std::string_view name) {
  errors_.clear();
  const int index = buildIndexOf(name);
  if (index < 0) {
    errors_.push_back({std::string(name), 0, {}, "is not a scene of the catalogue"});
  }
  // The old scene goes first: its objects never see the new one, and class-wide
  // state (pools, the sound manager's clips, the time scale) is left as it is.
  if (scene_)
    for (SceneListener* l : listeners_) l->sceneUnloading(*scene_);
  scene_.reset();
  std::unique_ptr<Scene> next;
  if (errors_.empty()) next = factory_(name, index, errors_);
  if (!next || !errors_.empty()) {
    for (const auto& e : errors_) logLine(e.text(), LogLevel::Error);
    return false;
  }
  scene_ = std::move(next);
  ++loads_;
  // What the player held on the last scene does not run on into this one (see PressGate).
  VirtualAxes::dropPresses();
  Game* outer = g_current;
  g_current = this;
  // Bodies exist and start hooks have run before the first physics step of the scene.
  scene_->runPendingStarts();
  g_current = outer;
  for (SceneListener* l : listeners_) l->sceneLoaded(*scene_);
  return true;
}

void Game::addSceneListener(SceneListener& listener) { listeners_.push_back(&listener); }

void Game::removeSceneListener(SceneListener& listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
}

void Game::addInputListener(FrameInputListener& listener) { inputListeners_.push_back(&listener); }

void Game::removeInputListener(FrameInputListener& listener) {
  inputListeners_.erase(std::remove(inputListeners_.begin(), inputListeners_.end(), &listener), inputListeners_.end());
}

void Game::requestLoad(std::string_view name) {
  if (buildIndexOf(name) < 0) {
    logf(LogLevel::Error, "scene load ignored: \"%.*s\" is not a scene of the catalogue", static_cast<int>(name.size()),
         name.data());
    return;
  }
  // A later request in the same frame overwrites this one, so the last valid name wins.
  pendingLoad_.assign(name);
  hasPendingLoad_ = true;
}

void Game::requestLoad(int buildIndex) {
  // With three scenes, indices 0 to 2 pass; -1 and 3 are logged and leave an earlier request in
  // place.
  if (buildIndex < 0 || buildIndex >= static_cast<int>(catalogue_.size())) {
    logf(LogLevel::Error, "scene load ignored: there is no scene at build index %d", buildIndex);
    return;
  }
  requestLoad(catalogue_[static_cast<std::size_t>(buildIndex)]);
}

void Game::frame(float realDelta) {
  static const FrameInput none;
  frame(realDelta, none);
}

void Game::frame(float realDelta, const FrameInput& given) {
  Game* outer = g_current;
  g_current = this;
  ++frames_;
  const FrameInput input = gate_.pass(given, loads_, Time::timeScale() == 0, realDelta);
  Time::beginFrame(realDelta);
  for (AxisId a = 0; a < VirtualAxes::kAxes; ++a) {
    VirtualAxes::setAxisTarget(a, VirtualAxes::kSourceKeyboard, input.keys[static_cast<std::size_t>(a)]);
    VirtualAxes::setAxisTarget(a, VirtualAxes::kSourceGamepad, input.pad[static_cast<std::size_t>(a)]);
  }
  if (scene_)
    for (FrameInputListener* l : inputListeners_) l->frameInput(*scene_, input);
  VirtualAxes::update(Time::unscaledDeltaTime());
  if (scene_) {
    Scene& s = *scene_;
    s.runPendingStarts();
    s.stepPhysics(Time::deltaTime());
    s.runPendingStarts();
    s.runUpdates();
    s.carryRiders();
    s.runTimersAndRemovals();
  }
  applyPendingLoad();
  g_current = outer;
}

void Game::applyPendingLoad() {
  if (!hasPendingLoad_) return;
  // Cleared before loading, so a request made by a start hook of the new scene survives until the
  // end of the next frame. Moving the name into a local also keeps loadNow's view valid when that
  // request rewrites pendingLoad_.
  hasPendingLoad_ = false;
  const std::string name = std::move(pendingLoad_);
  pendingLoad_.clear();
  loadNow(name);
}

void SceneManager::loadScene(std::string_view name) {
  if (Game* g = Game::current()) g->requestLoad(name);
}

void SceneManager::loadScene(int buildIndex) {
  if (Game* g = Game::current()) g->requestLoad(buildIndex);
}

int SceneManager::activeBuildIndex() {
  Game* g = Game::current();
  return g && g->scene() ? g->scene()->buildIndex() : -1;
}

std::string_view SceneManager::activeSceneName() {
  Game* g = Game::current();
  return g && g->scene() ? std::string_view(g->scene()->name()) : std::string_view();
}

}  // namespace engine
