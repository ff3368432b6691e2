//! Tasks: futures that a runtime polls on its own, and the handles that
//! await their outputs.

use std::any::Any;
use std::fmt;
use std::future::Future;
use std::pin::Pin;
use std::sync::{Arc, Mutex, Weak};
use std::task::{Context, Poll, Waker};

use crate::runtime::{current_shared, Shared, Task, TaskOutcome};

/// Spawns `future` as a task of the current runtime and returns a handle
/// that awaits its output.
///
/// The task starts running without being awaited (on a worker of a
/// multi-thread runtime, or on the thread blocking on a current-thread
/// runtime whenever the blocked-on future waits) and keeps running when
/// the handle is dropped.
///
/// ```
/// # let rt = quarn::runtime::Builder::new_multi_thread().worker_threads(2).build().unwrap();
/// # rt.block_on(async {
/// let handle = quarn::spawn(async { 6 * 7 });
/// assert_eq!(handle.await.unwrap(), 42);
/// # });
/// ```
///
/// # Panics
///
/// Outside a runtime. Use [`Handle::spawn`](crate::runtime::Handle::spawn)
/// to spawn from any thread.
pub fn spawn<F>(future: F) -> JoinHandle<F::Output>
where
    F: Future + Send + 'static,
    F::Output: Send + 'static,
{
    spawn_on(&current_shared(), future)
}

pub(crate) fn spawn_on<F>(shared: &Arc<Shared>, future: F) -> JoinHandle<F::Output>
where
    F: Future + Send + 'static,
    F::Output: Send + 'static,
{
    let state = Arc::new(JoinState { inner: Mutex::new(JoinInner::default()) });
    let completion = Arc::clone(&state);
    let task_future = async move {
        let output = future.await;
        completion.complete(Ok(output));
    };
    let task = shared.spawn(Box::pin(task_future), Arc::clone(&state) as Arc<dyn TaskOutcome>);
    JoinHandle { state, task }
}

/// Awaits the output of a spawned task.
///
/// As a future it yields `Ok(output)` when the task finished, or
/// `Err(JoinError)` when it panicked or was cancelled (aborted, or dropped
/// unfinished by its runtime's shutdown). A panic in a task does not reach
/// the code that awaits it except through this error.
///
/// Dropping the handle detaches the task: it keeps running.
pub struct JoinHandle<T> {
    state: Arc<JoinState<T>>,
    task: Weak<Task>,
}

impl<T> JoinHandle<T> {
    /// Cancels the task: its future is dropped instead of being polled
    /// again, and the handle yields a cancellation error. A task that has
    /// already finished keeps its output.
    pub fn abort(&self) {
        if let Some(task) = self.task.upgrade() {
            task.abort();
        }
    }

    /// Whether the task has finished (with an output, a panic or a
    /// cancellation).
    pub fn is_finished(&self) -> bool {
        self.state.lock().finished
    }
}

impl<T> Future for JoinHandle<T> {
    type Output = Result<T, JoinError>;

    /// # Panics
    ///
    /// When polled again after it has yielded its result.
    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Self::Output> {
        let mut inner = self.state.lock();
        if let Some(result) = inner.result.take() {
            inner.taken = true;
            return Poll::Ready(result);
        }
        assert!(!inner.taken, "a JoinHandle was polled after it yielded its result");
        match &inner.waker {
            Some(waker) if waker.will_wake(cx.waker()) => {}
            _ => inner.waker = Some(cx.waker().clone()),
        }
        Poll::Pending
    }
}

impl<T> fmt::Debug for JoinHandle<T> {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.debug_struct("JoinHandle").field("finished", &self.is_finished()).finish()
    }
}

struct JoinState<T> {
    inner: Mutex<JoinInner<T>>,
}

struct JoinInner<T> {
    result: Option<Result<T, JoinError>>,
    waker: Option<Waker>,
    finished: bool,
    taken: bool,
}

impl<T> Default for JoinInner<T> {
    fn default() -> Self {
        JoinInner { result: None, waker: None, finished: false, taken: false }
    }
}

impl<T> JoinState<T> {
    fn lock(&self) -> std::sync::MutexGuard<'_, JoinInner<T>> {
        // Only this module's code runs under the lock, and none of it
        // panics; a poisoned lock still holds consistent state.
        self.inner.lock().unwrap_or_else(|poisoned| poisoned.into_inner())
    }

    /// Records the task's result (the first one wins) and wakes the
    /// awaiting handle.
    fn complete(&self, result: Result<T, JoinError>) {
        let mut inner = self.lock();
        if inner.finished {
            return;
        }
        inner.finished = true;
        inner.result = Some(result);
        let waker = inner.waker.take();
        drop(inner);
        if let Some(waker) = waker {
            waker.wake();
        }
    }
}

impl<T: Send> TaskOutcome for JoinState<T> {
    fn fail(&self, error: JoinError) {
        self.complete(Err(error));
    }
}

/// Why a task gave no output: it panicked, or it was cancelled.
pub struct JoinError {
    repr: Repr,
}

enum Repr {
    Cancelled,
    // The mutex makes the error `Sync`, so it fits in
    // `Box<dyn Error + Send + Sync>`.
    Panic(Mutex<Box<dyn Any + Send + 'static>>),
}

impl JoinError {
    pub(crate) fn cancelled() -> JoinError {
        JoinError { repr: Repr::Cancelled }
    }

    pub(crate) fn panicked(payload: Box<dyn Any + Send + 'static>) -> JoinError {
        JoinError { repr: Repr::Panic(Mutex::new(payload)) }
    }

    /// Whether the task was cancelled.
    pub fn is_cancelled(&self) -> bool {
        matches!(self.repr, Repr::Cancelled)
    }

    /// Whether the task panicked.
    pub fn is_panic(&self) -> bool {
        matches!(self.repr, Repr::Panic(_))
    }

    /// The panic's payload, to resume it with
    /// [`std::panic::resume_unwind`]; `Err(self)` for a cancellation.
    pub fn try_into_panic(self) -> Result<Box<dyn Any + Send + 'static>, JoinError> {
        match self.repr {
            Repr::Panic(payload) => {
                Ok(payload.into_inner().unwrap_or_else(|poisoned| poisoned.into_inner()))
            }
            Repr::Cancelled => Err(self),
        }
    }

    /// The panic message, when the task panicked with a string message.
    fn panic_message(&self) -> Option<String> {
        let Repr::Panic(payload) = &self.repr else { return None };
        let payload = payload.lock().unwrap_or_else(|poisoned| poisoned.into_inner());
        if let Some(message) = payload.downcast_ref::<&'static str>() {
            Some((*message).to_owned())
        } else {
            payload.downcast_ref::<String>().cloned()
        }
    }
}

impl fmt::Display for JoinError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match (&self.repr, self.panic_message()) {
            (Repr::Cancelled, _) => f.write_str("task was cancelled"),
            (Repr::Panic(_), Some(message)) => write!(f, "task panicked: {message}"),
            (Repr::Panic(_), None) => f.write_str("task panicked"),
        }
    }
}

impl fmt::Debug for JoinError {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match &self.repr {
            Repr::Cancelled => f.write_str("JoinError::Cancelled"),
            Repr::Panic(_) => match self.panic_message() {
                Some(message) => write!(f, "JoinError::Panic({message:?})"),
                None => f.write_str("JoinError::Panic(..)"),
            },
        }
    }
}

impl std::error::Error for JoinError {}

/// Yields once to the scheduler: the task is queued again behind the tasks
/// that are ready now.
pub async fn yield_now() {
    let mut yielded = false;
    std::future::poll_fn(|cx| {
        if yielded {
            Poll::Ready(())
        } else {
            yielded = true;
            cx.waker().wake_by_ref();
            Poll::Pending
        }
    })
    .await
}
