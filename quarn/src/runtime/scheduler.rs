//! The state one runtime shares between its handles, its worker threads, its
//! tasks and its timers.
//!
//! Everything that decides whether a thread may go to sleep (the run queue,
//! the timers, the shutdown flag) sits behind one mutex, and every change to
//! it is followed by a notification of the condition variable, so a wake-up
//! is never lost between a thread's last look and its wait.

use std::collections::{BTreeMap, HashMap, VecDeque};
use std::future::Future;
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::pin::Pin;
use std::sync::atomic::{AtomicBool, AtomicU64, AtomicU8, Ordering};
use std::sync::{Arc, Condvar, Mutex, MutexGuard, Weak};
use std::task::{Context, Poll, Wake, Waker};
use std::time::{Duration, Instant};

use super::RuntimeFlavor;
use crate::task::JoinError;

pub(crate) type BoxFuture = Pin<Box<dyn Future<Output = ()> + Send + 'static>>;

/// Told how a task ended when its future could not report it itself: the
/// future panicked, or it was dropped unfinished (abort, shutdown).
pub(crate) trait TaskOutcome: Send + Sync {
    fn fail(&self, error: JoinError);
}

/// The key of one registered timer: its deadline, then a sequence number
/// that keeps equal deadlines apart and in registration order.
pub(crate) type TimerKey = (Instant, u64);

pub(crate) struct Shared {
    pub(crate) flavor: RuntimeFlavor,
    pub(crate) worker_count: usize,
    pub(crate) clock: Clock,
    state: Mutex<State>,
    work_available: Condvar,
}

#[derive(Default)]
struct State {
    run_queue: VecDeque<Arc<Task>>,
    timers: BTreeMap<TimerKey, Waker>,
    next_timer_seq: u64,
    /// Every task that has not finished, so that shutdown can drop the
    /// futures of tasks that nobody will wake again.
    live_tasks: HashMap<u64, Arc<Task>>,
    next_task_id: u64,
    shutdown: bool,
    /// Threads waiting on `work_available`: notifying costs a system call,
    /// so it is skipped when nobody waits.
    sleepers: usize,
}

impl Shared {
    pub(crate) fn new(flavor: RuntimeFlavor, worker_count: usize, start_paused: bool) -> Shared {
        Shared {
            flavor,
            worker_count,
            clock: Clock::new(start_paused),
            state: Mutex::new(State::default()),
            work_available: Condvar::new(),
        }
    }

    fn lock(&self) -> MutexGuard<'_, State> {
        // A panic never happens while the lock is held (no user code runs
        // under it), so poisoning can only come from an allocation failure
        // abort; the state stays consistent either way.
        self.state.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    /// Wakes the threads that wait for work, if any; `state` is the guard
    /// under which the work was added, released here. The current-thread
    /// flavor's waiters are `block_on` callers, each waiting for its own
    /// future too, so all of them must look; a multi-thread worker needs
    /// only one.
    fn notify(&self, state: MutexGuard<'_, State>, all: bool) {
        let anyone_waiting = state.sleepers > 0;
        drop(state);
        if !anyone_waiting {
            return;
        }
        if all || self.flavor == RuntimeFlavor::CurrentThread {
            self.work_available.notify_all();
        } else {
            self.work_available.notify_one();
        }
    }

    /// Creates a task for `future` and queues it. `outcome` hears of a panic
    /// or of the future being dropped unfinished. After shutdown the future
    /// is dropped at once and the task reports cancellation.
    pub(crate) fn spawn(
        self: &Arc<Self>,
        future: BoxFuture,
        outcome: Arc<dyn TaskOutcome>,
    ) -> Weak<Task> {
        let mut state = self.lock();
        if state.shutdown {
            drop(state);
            drop(future);
            outcome.fail(JoinError::cancelled());
            return Weak::new();
        }
        let id = state.next_task_id;
        state.next_task_id += 1;
        let task = Arc::new(Task {
            id,
            shared: Arc::downgrade(self),
            future: Mutex::new(Some(future)),
            outcome,
            schedule: AtomicU8::new(QUEUED),
            aborted: AtomicBool::new(false),
        });
        state.live_tasks.insert(id, Arc::clone(&task));
        state.run_queue.push_back(Arc::clone(&task));
        self.notify(state, false);
        Arc::downgrade(&task)
    }

    fn enqueue(&self, task: Arc<Task>) {
        let mut state = self.lock();
        if state.shutdown {
            // Shutdown drops every live task's future itself.
            return;
        }
        state.run_queue.push_back(task);
        self.notify(state, false);
    }

    fn forget_task(&self, id: u64) {
        self.lock().live_tasks.remove(&id);
    }

    pub(crate) fn queued_tasks(&self) -> usize {
        self.lock().run_queue.len()
    }

    pub(crate) fn pop_task(&self) -> Option<Arc<Task>> {
        self.lock().run_queue.pop_front()
    }

    /// Registers a timer that wakes `waker` once the clock reaches
    /// `deadline`.
    pub(crate) fn add_timer(&self, deadline: Instant, waker: Waker) -> TimerKey {
        let mut state = self.lock();
        let key = (deadline, state.next_timer_seq);
        state.next_timer_seq += 1;
        let earliest = state.timers.first_key_value().is_none_or(|(first, _)| key < *first);
        state.timers.insert(key, waker);
        // Sleeping threads wait for the earliest deadline at most; only a
        // new earliest one makes them recompute how long they may sleep.
        if earliest {
            self.notify(state, true);
        }
        key
    }

    /// Replaces the waker of a registered timer; returns false when the
    /// timer is no longer registered (it fired).
    pub(crate) fn update_timer(&self, key: TimerKey, waker: &Waker) -> bool {
        let mut state = self.lock();
        match state.timers.get_mut(&key) {
            Some(stored) => {
                if !stored.will_wake(waker) {
                    *stored = waker.clone();
                }
                true
            }
            None => false,
        }
    }

    pub(crate) fn remove_timer(&self, key: TimerKey) {
        let removed = self.lock().timers.remove(&key);
        // The waker may hold the last reference to a task: drop it outside
        // the lock.
        drop(removed);
    }

    /// Wakes the timers whose deadline has passed. Threads that run tasks
    /// call it between tasks, so that busy tasks cannot hold timers back.
    pub(crate) fn fire_due_timers(&self) {
        let due = self.take_due_timers(&mut self.lock());
        due.into_iter().for_each(Waker::wake);
    }

    /// Takes the wakers of every timer whose deadline has passed.
    fn take_due_timers(&self, state: &mut State) -> Vec<Waker> {
        let now = self.clock.now();
        let mut due = Vec::new();
        while let Some(entry) = state.timers.first_entry() {
            if entry.key().0 > now {
                break;
            }
            due.push(entry.remove());
        }
        due
    }

    /// Blocks the calling thread until there is something to do: a queued
    /// task, a due timer (fired before returning), shutdown, or
    /// `ready()` turning true. With a paused clock and nothing else to do,
    /// the clock jumps to the next deadline instead of waiting for it.
    ///
    /// `ready` is read under the state lock; whoever makes it true must
    /// call [`Shared::notify_waiters`] afterwards.
    pub(crate) fn wait_for_work(&self, ready: &dyn Fn() -> bool) {
        let mut state = self.lock();
        loop {
            let due = self.take_due_timers(&mut state);
            if !due.is_empty() {
                drop(state);
                due.into_iter().for_each(Waker::wake);
                return;
            }
            if state.shutdown || !state.run_queue.is_empty() || ready() {
                return;
            }
            let next_deadline = state.timers.first_key_value().map(|(key, _)| key.0);
            state = match next_deadline {
                Some(deadline) if self.clock.is_paused() => {
                    self.clock.advance_to(deadline);
                    state
                }
                Some(deadline) => {
                    let timeout = deadline.saturating_duration_since(Instant::now());
                    self.sleep(state, Some(timeout))
                }
                None => self.sleep(state, None),
            };
        }
    }

    /// Waits for a notification, or at most `timeout`.
    fn sleep<'a>(&self, mut state: MutexGuard<'a, State>, timeout: Option<Duration>) -> MutexGuard<'a, State> {
        state.sleepers += 1;
        let mut state = match timeout {
            Some(timeout) => match self.work_available.wait_timeout(state, timeout) {
                Ok((state, _)) => state,
                Err(poisoned) => poisoned.into_inner().0,
            },
            None => self.work_available.wait(state).unwrap_or_else(|poisoned| poisoned.into_inner()),
        };
        state.sleepers -= 1;
        state
    }

    /// The worker loop's source of tasks: fires due timers on the way, and
    /// returns `None` once the runtime shuts down.
    pub(crate) fn next_task_for_worker(&self) -> Option<Arc<Task>> {
        loop {
            let mut state = self.lock();
            let due = self.take_due_timers(&mut state);
            if !due.is_empty() {
                drop(state);
                due.into_iter().for_each(Waker::wake);
                continue;
            }
            if state.shutdown {
                return None;
            }
            if let Some(task) = state.run_queue.pop_front() {
                return Some(task);
            }
            drop(state);
            self.wait_for_work(&|| false);
        }
    }

    /// Wakes every thread that waits in [`Shared::wait_for_work`], so that
    /// it re-reads its `ready` condition.
    pub(crate) fn notify_waiters(&self) {
        // Taking the lock orders this notification after the waiter's last
        // look at its condition.
        self.notify(self.lock(), true);
    }

    /// Stops accepting work and wakes every waiting thread.
    pub(crate) fn begin_shutdown(&self) {
        self.lock().shutdown = true;
        self.work_available.notify_all();
    }

    /// Drops the futures of all unfinished tasks and every pending timer.
    /// Dropping a future may run code that spawns or wakes: spawns are
    /// refused by then, so the loop ends.
    pub(crate) fn drop_remaining_tasks(&self) {
        loop {
            let (tasks, queue, timers) = {
                let mut state = self.lock();
                (
                    std::mem::take(&mut state.live_tasks),
                    std::mem::take(&mut state.run_queue),
                    std::mem::take(&mut state.timers),
                )
            };
            if tasks.is_empty() && queue.is_empty() && timers.is_empty() {
                return;
            }
            drop(queue);
            drop(timers);
            for task in tasks.into_values() {
                task.cancel();
            }
        }
    }
}

// Scheduling states of a task.
/// Neither queued nor running: waiting for a wake-up.
const IDLE: u8 = 0;
/// In the run queue.
const QUEUED: u8 = 1;
/// Being polled.
const RUNNING: u8 = 2;
/// Being polled, and woken meanwhile: queue it again when the poll ends.
const RUNNING_WOKEN: u8 = 3;
/// Finished; wake-ups are ignored.
const DONE: u8 = 4;

pub(crate) struct Task {
    id: u64,
    shared: Weak<Shared>,
    /// Only the thread that moved the task from QUEUED to RUNNING locks it,
    /// so the lock is never contended; it makes the task shareable.
    future: Mutex<Option<BoxFuture>>,
    outcome: Arc<dyn TaskOutcome>,
    schedule: AtomicU8,
    aborted: AtomicBool,
}

impl Task {
    /// Polls the task once. Called by the thread that popped it from the
    /// run queue.
    pub(crate) fn run(self: Arc<Self>) {
        self.schedule.store(RUNNING, Ordering::SeqCst);
        let mut slot = self.future.lock().unwrap_or_else(|poisoned| poisoned.into_inner());
        let Some(future) = slot.as_mut() else {
            self.schedule.store(DONE, Ordering::SeqCst);
            return;
        };
        if self.aborted.load(Ordering::SeqCst) {
            let future = slot.take();
            drop(slot);
            self.finish(future, Some(JoinError::cancelled()));
            return;
        }
        let waker = Waker::from(Arc::clone(&self));
        let mut cx = Context::from_waker(&waker);
        match catch_unwind(AssertUnwindSafe(|| future.as_mut().poll(&mut cx))) {
            Ok(Poll::Pending) => {
                drop(slot);
                if self
                    .schedule
                    .compare_exchange(RUNNING, IDLE, Ordering::SeqCst, Ordering::SeqCst)
                    .is_err()
                {
                    // Woken during the poll.
                    self.schedule.store(QUEUED, Ordering::SeqCst);
                    if let Some(shared) = self.shared.upgrade() {
                        shared.enqueue(Arc::clone(&self));
                    }
                }
            }
            Ok(Poll::Ready(())) => {
                let future = slot.take();
                drop(slot);
                self.finish(future, None);
            }
            Err(payload) => {
                let future = slot.take();
                drop(slot);
                self.finish(future, Some(JoinError::panicked(payload)));
            }
        }
    }

    /// Marks the task done, drops its future and reports `error`, if any.
    fn finish(&self, future: Option<BoxFuture>, error: Option<JoinError>) {
        self.schedule.store(DONE, Ordering::SeqCst);
        if let Some(shared) = self.shared.upgrade() {
            shared.forget_task(self.id);
        }
        // A future's destructor may panic as well; the task is over either
        // way, and the panic must not unwind through the scheduler.
        let drop_result = catch_unwind(AssertUnwindSafe(move || drop(future)));
        let error = match (error, drop_result) {
            (Some(error), _) => Some(error),
            (None, Err(payload)) => Some(JoinError::panicked(payload)),
            (None, Ok(())) => None,
        };
        if let Some(error) = error {
            self.outcome.fail(error);
        }
    }

    /// Drops the future of a task that will never run again (shutdown).
    fn cancel(&self) {
        let future = self.future.lock().unwrap_or_else(|poisoned| poisoned.into_inner()).take();
        if future.is_some() {
            self.finish(future, Some(JoinError::cancelled()));
        }
    }

    /// Asks the task to stop: its future is dropped the next time it would
    /// run, which this schedules.
    pub(crate) fn abort(self: &Arc<Self>) {
        self.aborted.store(true, Ordering::SeqCst);
        self.wake_by_ref();
    }
}

impl Wake for Task {
    fn wake(self: Arc<Self>) {
        self.wake_by_ref();
    }

    fn wake_by_ref(self: &Arc<Self>) {
        let mut current = self.schedule.load(Ordering::SeqCst);
        loop {
            let next = match current {
                IDLE => QUEUED,
                RUNNING => RUNNING_WOKEN,
                _ => return,
            };
            match self
                .schedule
                .compare_exchange(current, next, Ordering::SeqCst, Ordering::SeqCst)
            {
                Ok(_) => break,
                Err(actual) => current = actual,
            }
        }
        if current == IDLE {
            if let Some(shared) = self.shared.upgrade() {
                shared.enqueue(Arc::clone(self));
            }
        }
    }
}

/// The runtime's clock: the system's monotonic clock, or a paused clock that
/// only moves when the runtime has nothing else to do and jumps to the next
/// timer's deadline.
pub(crate) struct Clock {
    paused: bool,
    origin: Instant,
    /// How far a paused clock has moved past `origin`, in nanoseconds.
    advanced_nanos: AtomicU64,
}

impl Clock {
    fn new(paused: bool) -> Clock {
        Clock { paused, origin: Instant::now(), advanced_nanos: AtomicU64::new(0) }
    }

    pub(crate) fn is_paused(&self) -> bool {
        self.paused
    }

    pub(crate) fn now(&self) -> Instant {
        if self.paused {
            self.origin + Duration::from_nanos(self.advanced_nanos.load(Ordering::SeqCst))
        } else {
            Instant::now()
        }
    }

    fn advance_to(&self, deadline: Instant) {
        let target = deadline.saturating_duration_since(self.origin);
        let nanos = u64::try_from(target.as_nanos()).unwrap_or(u64::MAX);
        self.advanced_nanos.fetch_max(nanos, Ordering::SeqCst);
    }
}
