//! Which runtime the current thread runs on.

use std::cell::RefCell;
use std::sync::Arc;

use super::{Handle, Shared};

thread_local! {
    static CURRENT: RefCell<Option<Handle>> = const { RefCell::new(None) };
}

/// Makes `handle` the current runtime until the guard is dropped, which
/// restores the previous one.
pub(crate) fn enter(handle: Handle) -> EnterGuard {
    let previous = CURRENT.with(|current| current.borrow_mut().replace(handle));
    EnterGuard { previous }
}

pub(crate) struct EnterGuard {
    previous: Option<Handle>,
}

impl Drop for EnterGuard {
    fn drop(&mut self) {
        let previous = self.previous.take();
        // Taken out first and dropped after the borrow ends: dropping a
        // handle may drop a runtime's last state, which may run
        // destructors that look at the current runtime again.
        let replaced = CURRENT.with(|current| std::mem::replace(&mut *current.borrow_mut(), previous));
        drop(replaced);
    }
}

pub(crate) fn try_current_shared() -> Option<Arc<Shared>> {
    CURRENT
        .try_with(|current| current.borrow().as_ref().map(|handle| Arc::clone(&handle.shared)))
        .ok()
        .flatten()
}

/// The current runtime's shared state.
///
/// # Panics
///
/// Outside a runtime.
pub(crate) fn current_shared() -> Arc<Shared> {
    match try_current_shared() {
        Some(shared) => shared,
        None => panic!("there is no quarn runtime here: call this from inside `Runtime::block_on`, a task, or a function marked `#[quarn::main]` or `#[quarn::test]`"),
    }
}
