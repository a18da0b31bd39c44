// The GLib helpers of the desktop platform: signal handlers, main-loop sources and the
// finish of asynchronous calls made from C++ callables. They run on the default main
// context; no display is needed.

#include <gio/gio.h>
#include <glib-object.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "linux/glib/async.h"
#include "linux/glib/glib_ptr.h"
#include "linux/glib/signals.h"
#include "linux/glib/sources.h"
#include "run_until.h"

namespace {

using ruvu::desktop::afterDelay;
using ruvu::desktop::asyncReady;
using ruvu::desktop::connectSignal;
using ruvu::desktop::connectSignalOr;
using ruvu::desktop::everyInterval;
using ruvu::desktop::GObjectPtr;
using ruvu::desktop::ScopedSource;
using ruvu::desktop::SignalConnection;
using ruvu::desktop::whenIdle;
using ruvu::desktop::testing::runUntil;
using namespace std::chrono_literals;

// A GObject with two signals of its own: "ask" (gint, string) -> gboolean, and "ping".
struct TestEmitter {
  // Must stay the first member: GObject casts between a pointer to the instance and a pointer to
  // its parent.
  GObject parent;
};
struct TestEmitterClass {
  // First for the same reason, here for the class structure.
  GObjectClass parent;
};
// Defines test_emitter_get_type() and expects the two functions below under exactly these names.
G_DEFINE_TYPE(TestEmitter, test_emitter, G_TYPE_OBJECT)
void test_emitter_init(TestEmitter*) {}
// Runs once, when the class is first used, so both signals exist before any instance can emit
// them.
void test_emitter_class_init(TestEmitterClass* klass) {
  // No accumulator is given, so the result of the last handler run is the result of the emission.
  // The 2 must match the number of parameter types after it, as GLib reads them as variable
  // arguments.
  g_signal_new("ask", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
               G_TYPE_BOOLEAN, 2, G_TYPE_INT, G_TYPE_STRING);
  g_signal_new("ping", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
               G_TYPE_NONE, 0);
}

// The smart pointer takes over the reference that g_object_new returns, so resetting it ends the
// emitter as long as nothing else holds one.
GObjectPtr<GObject> newEmitter() {
  return GObjectPtr<GObject>::adopt(G_OBJECT(g_object_new(test_emitter_get_type(), nullptr)));
}

// The address of the result follows the signal's arguments, as g_signal_emit_by_name wants for a
// signal that returns a value.
gboolean ask(GObject* emitter, int number, const char* text) {
  gboolean answer = 2;  // neither TRUE nor FALSE: shows that the emission set it
  g_signal_emit_by_name(emitter, "ask", number, text, &answer);
  return answer;
}

void ping(GObject* emitter) {
  g_signal_emit_by_name(emitter, "ping");
}

// Records every warning and critical logged (GLib's own included) for the test to look
// at, instead of printing them.
class GlibHelpers : public testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures nothing, so that it converts to a C function pointer, and reaches the
    // fixture through the data pointer. TearDown has to put the old handler back before the
    // fixture is destroyed.
    previous_ = g_log_set_default_handler(
        [](const gchar*, GLogLevelFlags level, const gchar* message, gpointer data) {
          // The mask removes flags such as the fatal bit, so a test can compare the level with
          // G_LOG_LEVEL_WARNING directly.
          static_cast<GlibHelpers*>(data)->logged_.push_back(
              {level & G_LOG_LEVEL_MASK, message != nullptr ? message : ""});
        },
        this);
  }
  void TearDown() override {
    g_log_set_default_handler(previous_, nullptr);
    // Nothing of a test may be left on the main context.
    EXPECT_FALSE(g_main_context_pending(nullptr));
  }

  // Runs what is ready on the main context now.
  static void runPending() {
    // FALSE means not to wait: the loop ends at the first pass that finds nothing ready, so a
    // timer that is not due yet is left alone.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  struct Logged {
    int level;
    std::string message;
  };
  // Many tests end by expecting this to be empty, since GLib reports misuse, such as removing a
  // source that no longer exists, only through its log.
  std::vector<Logged> logged_;

 private:
  GLogFunc previous_ = nullptr;
};

// ---- signals -----------------------------------------------------------------------------

TEST_F(GlibHelpers, AHandlerGetsTheSignalsArgumentsAndGivesBackItsResult) {
  const auto emitter = newEmitter();
  std::vector<std::string> seen;
  const auto connection = connectSignal(
      emitter.get(), "ask", [&](GObject* instance, int number, const char* text) -> gboolean {
        EXPECT_EQ(instance, emitter.get());
        seen.push_back(std::to_string(number) + " " + text);
        return number == 42 ? TRUE : FALSE;
      });

  EXPECT_EQ(ask(emitter.get(), 42, "answer"), TRUE);
  EXPECT_EQ(ask(emitter.get(), 7, "other"), FALSE);
  EXPECT_EQ(seen, (std::vector<std::string>{"42 answer", "7 other"}));
  EXPECT_TRUE(logged_.empty());
}

// The exception must not travel through GLib's C code, so it ends at the handler's edge and a
// substitute result goes back: FALSE from connectSignal, the given TRUE from connectSignalOr.
TEST_F(GlibHelpers, AThrowingHandlerGivesBackItsFallbackAndIsReportedOnce) {
  struct Case {
    const char* name;
    bool withFallback;
    gboolean expected;
  };
  for (const Case& c :
       {Case{"the result type's zero", false, FALSE}, Case{"the given fallback", true, TRUE}}) {
    SCOPED_TRACE(c.name);
    // The log collects over the whole test, and each case expects exactly one message.
    logged_.clear();
    const auto emitter = newEmitter();
    auto throwing = [](GObject*, int, const char*) -> gboolean {
      throw std::runtime_error("the handler broke");
    };
    const auto connection = c.withFallback ? connectSignalOr(emitter.get(), "ask", TRUE, throwing)
                                           : connectSignal(emitter.get(), "ask", throwing);

    EXPECT_EQ(ask(emitter.get(), 1, "x"), c.expected);
    ASSERT_EQ(logged_.size(), 1U);
    EXPECT_EQ(logged_[0].level, G_LOG_LEVEL_WARNING);
    EXPECT_NE(logged_[0].message.find("the handler broke"), std::string::npos);
  }
}

TEST_F(GlibHelpers, AHandlerIsFreedAndSilentOnceItsConnectionIsGone) {
  const auto emitter = newEmitter();
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = token;
  {
    SignalConnection moved;
    {
      auto connection =
          connectSignal(emitter.get(), "ping", [token = std::move(token)](GObject*) { ++*token; });
      moved = std::move(connection);
      EXPECT_FALSE(connection);
    }
    ping(emitter.get());  // the moved-from connection took nothing with it
    EXPECT_EQ(*watch.lock(), 1);
  }
  // The connection ended with the scope above, which both freed the handler and disconnected it,
  // so the next ping reaches nobody.
  EXPECT_TRUE(watch.expired());
  ping(emitter.get());
  EXPECT_TRUE(logged_.empty());
}

TEST_F(GlibHelpers, AHandlerIsFreedWhenItsInstanceDiesFirst) {
  auto emitter = newEmitter();
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = token;
  {
    const auto connection =
        connectSignal(emitter.get(), "ping", [token = std::move(token)](GObject*) {});
    // Drops the last reference while the connection is still in scope: the dying instance frees
    // its handlers.
    emitter.reset();
    EXPECT_TRUE(watch.expired());
  }  // and the connection then ends without touching the dead instance
  EXPECT_TRUE(logged_.empty());
}

// ---- sources -----------------------------------------------------------------------------

TEST_F(GlibHelpers, AOneShotSourceFiresOnceFreesItsCallableAndIsLetGoQuietly) {
  struct Case {
    const char* name;
    ScopedSource (*start)(std::shared_ptr<int> count);
  };
  const Case cases[] = {
      {"afterDelay",
       [](std::shared_ptr<int> count) { return afterDelay(1ms, [count] { ++*count; }); }},
      {"whenIdle", [](std::shared_ptr<int> count) { return whenIdle([count] { ++*count; }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts the calls and also serves as the lifetime token, because the callable holds a copy of
    // the pointer.
    auto count = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = count;
    ScopedSource source = c.start(count);
    EXPECT_NE(source.id(), 0U);
    runUntil([&] { return *count == 1; });
    // Gives a source that wrongly repeats the chance to fire again. A second call would not fail
    // on the count here, but the freed callable and the zero id below show that the source has
    // ended.
    runPending();
    count.reset();
    EXPECT_TRUE(watch.expired());  // the ended source let go of its callable
    EXPECT_EQ(source.id(), 0U);
    source.remove();  // an ended source is no error
  }
  EXPECT_TRUE(logged_.empty());
}

TEST_F(GlibHelpers, ASourceRemovedBeforeItFiresNeverDoesAndFreesItsCallable) {
  bool fired = false;
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = token;
  {
    const auto source = whenIdle([&fired, token = std::move(token)] { fired = true; });
  }
  // Checked before the main context runs again: removal itself frees the callable.
  EXPECT_TRUE(watch.expired());
  runPending();
  EXPECT_FALSE(fired);
  EXPECT_TRUE(logged_.empty());
}

// A throwing tick is logged and the timer goes on, so three ticks leave three messages.
TEST_F(GlibHelpers, AnIntervalRepeatsUntilRemovedEvenWhenItsTickThrows) {
  int ticks = 0;
  ScopedSource source = everyInterval(1ms, [&] {
    ++ticks;
    throw std::runtime_error("tick failed");
  });
  runUntil([&] { return ticks == 3; });
  source.remove();
  EXPECT_EQ(source.id(), 0U);
  runPending();
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(logged_.size(), 3U);
}

// The source was made by plain GLib and its callback knows nothing of the ScopedSource, which
// still has to notice that the id is no longer in use.
TEST_F(GlibHelpers, ASourceAddedByIdThatEndedItselfIsLetGoQuietly) {
  int fired = 0;
  ScopedSource source(g_idle_add(
      [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_REMOVE;
      },
      &fired));
  EXPECT_NE(source.id(), 0U);
  runUntil([&] { return fired == 1; });
  EXPECT_EQ(source.id(), 0U);
  source.remove();
  EXPECT_TRUE(logged_.empty());
}

// ---- asynchronous calls ------------------------------------------------------------------

// Starts a GTask that ends with `value`, finished through `ready`.
void startTask(ruvu::desktop::AsyncReady ready, gboolean value) {
  const auto task =
      GObjectPtr<GTask>::adopt(g_task_new(nullptr, nullptr, ready.callback, ready.data));
  // Called outside any main-loop dispatch, so GTask delivers the result in a later iteration and
  // keeps itself alive until then, though the local reference ends here.
  g_task_return_boolean(task.get(), value);
}

TEST_F(GlibHelpers, AnAsyncCallIsFinishedOnceAndItsCallableFreed) {
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = token;
  std::vector<gboolean> results;
  startTask(asyncReady([&, token = std::move(token)](GObject*, GAsyncResult* result) {
              results.push_back(g_task_propagate_boolean(G_TASK(result), nullptr));
            }),
            TRUE);
  runUntil([&] { return !results.empty(); });
  EXPECT_EQ(results, std::vector<gboolean>{TRUE});
  // The callable is freed after its single call, and the token with it.
  EXPECT_TRUE(watch.expired());
}

TEST_F(GlibHelpers, AnAsyncCallThatEndsAfterItsOwnerIsDroppedQuietly) {
  struct Owner {
    int finished = 0;
  };
  for (const bool ownerLives : {true, false}) {
    SCOPED_TRACE(ownerLives ? "owner lives" : "owner gone");
    auto owner = std::make_shared<Owner>();
    const std::weak_ptr<Owner> watch = owner;
    bool called = false;
    // Only a weak pointer is handed over, so a pending call does not keep its owner alive; the
    // callable gets a reference to the owner if it still exists when the result arrives.
    startTask(asyncReady(std::weak_ptr<Owner>(owner),
                         [&](Owner& alive, GObject*, GAsyncResult*) {
                           called = true;
                           ++alive.finished;
                         }),
              TRUE);
    // The task has been started but its result not yet delivered, so the owner disappears in
    // between.
    if (!ownerLives) owner.reset();
    runPending();
    EXPECT_EQ(called, ownerLives);
    if (ownerLives) {
      EXPECT_EQ(owner->finished, 1);
    }
    EXPECT_EQ(watch.expired(), !ownerLives);
  }
  EXPECT_TRUE(logged_.empty());
}

}  // namespace
