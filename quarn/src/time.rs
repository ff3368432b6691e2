//! The runtime's clock and timers.
//!
//! Every runtime has a clock. It normally follows the system's monotonic
//! clock; a runtime built with
//! [`Builder::start_paused(true)`](crate::runtime::Builder::start_paused)
//! starts with a paused clock instead, which stands still while any task can
//! make progress and, when none can, jumps straight to the earliest pending
//! deadline. A test that sleeps for an hour on a paused clock finishes at
//! once, and sees exactly an hour pass on [`now`].
//!
//! ```
//! use std::time::Duration;
//!
//! let runtime = quarn::runtime::Builder::new_current_thread().start_paused(true).build().unwrap();
//! runtime.block_on(async {
//!     let start = quarn::time::now();
//!     quarn::time::sleep(Duration::from_secs(3600)).await;
//!     assert_eq!(quarn::time::now() - start, Duration::from_secs(3600));
//! });
//! ```
//!
//! All functions here refer to the current runtime and panic outside one.

use std::fmt;
use std::future::{Future, IntoFuture};
use std::pin::{pin, Pin};
use std::sync::Arc;
use std::task::{Context, Poll};

pub use std::time::{Duration, Instant};

use crate::runtime::{current_shared, Shared, TimerKey};

/// How far in the future a deadline may lie; longer sleeps are cut to it.
/// Thirty years is "never" for any program, and keeps every deadline
/// representable on every platform's clock.
const FAR_FUTURE: Duration = Duration::from_secs(30 * 365 * 24 * 3600);

/// The current time on the current runtime's clock.
pub fn now() -> Instant {
    current_shared().clock.now()
}

/// Whether the current runtime's clock is paused.
pub fn is_paused() -> bool {
    current_shared().clock.is_paused()
}

/// Waits until `duration` has passed on the runtime's clock, counted from
/// this call.
pub fn sleep(duration: Duration) -> Sleep {
    let shared = current_shared();
    let now = shared.clock.now();
    let deadline = now.checked_add(duration.min(FAR_FUTURE)).unwrap_or(now);
    Sleep { shared, deadline, timer: None }
}

/// Waits until the runtime's clock reaches `deadline`.
pub fn sleep_until(deadline: Instant) -> Sleep {
    let shared = current_shared();
    let now = shared.clock.now();
    let latest = now.checked_add(FAR_FUTURE).unwrap_or(now);
    Sleep { shared, deadline: deadline.min(latest), timer: None }
}

/// The future of [`sleep`] and [`sleep_until`]. Its time counts from the
/// call that made it, but it completes only when awaited (or polled).
#[must_use = "futures do nothing unless you `.await` or poll them"]
pub struct Sleep {
    shared: Arc<Shared>,
    deadline: Instant,
    timer: Option<TimerKey>,
}

impl Sleep {
    /// When the sleep ends.
    pub fn deadline(&self) -> Instant {
        self.deadline
    }

    /// Whether the deadline has passed.
    pub fn is_elapsed(&self) -> bool {
        self.shared.clock.now() >= self.deadline
    }
}

impl Future for Sleep {
    type Output = ();

    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        if self.is_elapsed() {
            if let Some(key) = self.timer.take() {
                self.shared.remove_timer(key);
            }
            return Poll::Ready(());
        }
        let registered = match self.timer {
            Some(key) => self.shared.update_timer(key, cx.waker()),
            None => false,
        };
        if !registered {
            let key = self.shared.add_timer(self.deadline, cx.waker().clone());
            self.timer = Some(key);
        }
        Poll::Pending
    }
}

impl Drop for Sleep {
    fn drop(&mut self) {
        if let Some(key) = self.timer.take() {
            self.shared.remove_timer(key);
        }
    }
}

impl fmt::Debug for Sleep {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("Sleep").field("deadline", &self.deadline).finish()
    }
}

/// Runs `future` for at most `duration` (counted from this call): its
/// output, or [`Elapsed`] when the time ran out first, in which case the
/// future is dropped.
pub fn timeout<F: IntoFuture>(
    duration: Duration,
    future: F,
) -> impl Future<Output = Result<F::Output, Elapsed>> {
    let limit = sleep(duration);
    let future = future.into_future();
    async move {
        let mut future = pin!(future);
        let mut limit = pin!(limit);
        std::future::poll_fn(|cx| {
            if let Poll::Ready(output) = future.as_mut().poll(cx) {
                return Poll::Ready(Ok(output));
            }
            limit.as_mut().poll(cx).map(|()| Err(Elapsed(())))
        })
        .await
    }
}

/// The error of [`timeout`]: the time ran out.
#[derive(Debug, Clone, PartialEq, Eq)]
pub struct Elapsed(());

impl fmt::Display for Elapsed {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("deadline has elapsed")
    }
}

impl std::error::Error for Elapsed {}
