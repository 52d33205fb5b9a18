/*
 * Runs number animations that are found again by owner and key. animate_value stores the running
 * animation in a dynamic property of the owner, where stop_animation looks it up; alpha and frame
 * changes are thin layers over it. A completion runs once: straight from the finished signal at a
 * natural end, or through post when the animation is stopped or applied instantly. Destroying the
 * owner deletes its animations with their completions unrun.
 */
#include "app/platform/animation.hpp"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

namespace app::platform {
namespace {

bool g_instant = false;

class ValueAnimation : public QVariantAnimation {
 public:
  using QVariantAnimation::QVariantAnimation;
  Completion done;
};

QByteArray property_name(const char* key) { return QByteArray("_valtrice_anim_") + key; }

}  // namespace

QEasingCurve ease_in_ease_out() {
  QEasingCurve c(QEasingCurve::BezierSpline);
  c.addCubicBezierSegment({0.42, 0}, {0.58, 1}, {1, 1});
  return c;
}

QEasingCurve ease_out() {
  QEasingCurve c(QEasingCurve::BezierSpline);
  c.addCubicBezierSegment({0, 0}, {0.58, 1}, {1, 1});
  return c;
}

void set_instant_animations(bool on) { g_instant = on; }

void post(Completion done) {
  if (done) QTimer::singleShot(0, [done = std::move(done)] { done(); });
}

void stop_animation(QObject* owner, const char* key) {
  const QByteArray prop = property_name(key);
  auto* running = owner->property(prop).value<QObject*>();
  if (!running) return;
  auto* old = static_cast<ValueAnimation*>(running);
  // Taken out before stop(), so the finished handler could find nothing left to run and the
  // completion goes through post alone.
  Completion old_done = std::move(old->done);
  owner->setProperty(prop, QVariant());
  old->stop();
  post(std::move(old_done));
}

void animate_value(QObject* owner, const char* key, double seconds, double from, double to,
                   std::function<void(double)> apply, Completion done, QEasingCurve curve) {
  // Runs before the instant path too, so an older animation can't overwrite the end value.
  stop_animation(owner, key);
  const QByteArray prop = property_name(key);
  if (g_instant || seconds <= 0) {
    apply(to);
    post(std::move(done));
    return;
  }
  auto* anim = new ValueAnimation(owner);
  anim->setStartValue(from);
  anim->setEndValue(to);
  anim->setDuration(int(seconds * 1000));
  anim->setEasingCurve(curve);
  anim->done = std::move(done);
  QObject::connect(anim, &QVariantAnimation::valueChanged, owner, [apply](const QVariant& v) { apply(v.toDouble()); });
  QPointer<QObject> guard(owner);
  QObject::connect(anim, &QAbstractAnimation::finished, owner, [anim, guard, prop] {
    // Moved to a local, and the property cleared, before the call: the completion may start a new
    // animation under the same key or destroy the owner.
    Completion finished = std::move(anim->done);
    if (guard && guard->property(prop).value<QObject*>() == anim) guard->setProperty(prop, QVariant());
    if (finished) finished();
  });
  owner->setProperty(prop, QVariant::fromValue<QObject*>(anim));
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void animate_alpha(View* view, double alpha, double seconds, Completion done) {
  QPointer<View> v(view);
  animate_value(
      view, "alpha", seconds, view->alpha(), alpha,
      [v](double a) {
        if (v) v->set_alpha(a);
      },
      std::move(done));
}

void animate_frame(View* view, Rect frame, double seconds, Completion done) {
  QPointer<View> v(view);
  // One progress value drives all four numbers, so they move in step: x from 10 to 30 is 20 at t =
  // 0.5.
  const Rect start = view->frame();
  animate_value(
      view, "frame", seconds, 0, 1,
      [v, start, frame](double t) {
        if (!v) return;
        auto mix = [t](double a, double b) { return a + (b - a) * t; };
        v->set_frame({mix(start.x, frame.x), mix(start.y, frame.y), mix(start.width, frame.width),
                      mix(start.height, frame.height)});
      },
      std::move(done));
}

}  // namespace app::platform
