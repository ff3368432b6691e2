//! A small asynchronous runtime built on the standard library alone.
//!
//! - [`runtime`]: [`runtime::Builder`], [`runtime::Runtime`] and
//!   [`runtime::Handle`], with a current-thread flavor (feature `rt`) and a
//!   multi-thread flavor (feature `rt-multi-thread`).
//! - [`spawn`] and the [`task`] module: run futures as tasks and await their
//!   results through a [`task::JoinHandle`].
//! - [`time`]: [`time::sleep`], [`time::timeout`] and a clock that can start
//!   paused.
//! - [`pin!`] and [`select!`], which need no runtime.
//! - The entry attributes [`main`] and [`test`], which turn an `async fn` into
//!   an ordinary function that builds a runtime and blocks on the body.
//!
//! Which entry attributes `main` and `test` are depends on the features:
//!
//! | features | `#[quarn::main]` default flavor | `#[quarn::test]` default flavor |
//! |---|---|---|
//! | `rt-multi-thread` | multi-thread | current-thread |
//! | `rt` only | must be given `flavor = "current_thread"` | current-thread; multi-thread refused |
//! | none | compile error: runtime support not enabled | compile error: runtime support not enabled |
//!
//! ```
//! # #[cfg(feature = "rt-multi-thread")] {
//! let runtime = quarn::runtime::Builder::new_multi_thread()
//!     .worker_threads(2)
//!     .build()
//!     .unwrap();
//! let sum = runtime.block_on(async {
//!     let a = quarn::spawn(async { 20 });
//!     let b = quarn::spawn(async { 22 });
//!     a.await.unwrap() + b.await.unwrap()
//! });
//! assert_eq!(sum, 42);
//! # }
//! ```
#![forbid(unsafe_code)]
#![warn(missing_docs)]

#[cfg(feature = "rt-multi-thread")]
pub use quarn_macros::{main, test};

#[cfg(all(feature = "rt", not(feature = "rt-multi-thread")))]
pub use quarn_macros::{main_rt as main, test_rt as test};

#[cfg(not(feature = "rt"))]
pub use quarn_macros::{main_fail as main, test_fail as test};

/// Implementation details of [`select!`]: not public interface, free to
/// change at any time.
#[doc(hidden)]
pub use quarn_macros::{select_priv_clean_pattern, select_priv_declare_output_enum};

#[cfg(feature = "rt")]
pub mod runtime;
#[cfg(feature = "rt")]
pub mod task;
#[cfg(feature = "rt")]
pub mod time;

#[cfg(feature = "rt")]
pub use task::spawn;

mod macros;

/// Support code that the expansions of this crate's macros reach through
/// `$crate`: not public interface.
#[doc(hidden)]
pub mod __private {
    pub use crate::macros::select::rotation;
}
