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
//!
//! # Features
//!
//! No feature is on by default; a program that runs anything on the
//! runtime turns one on:
//!
//! ```toml
//! [dependencies]
//! quarn = { version = "0.1", features = ["rt-multi-thread"] }
//! ```
//!
//! | feature | what it adds |
//! |---|---|
//! | `rt` | the modules `runtime`, `task` and `time`, `spawn`, and the current-thread runtime |
//! | `rt-multi-thread` | the multi-thread runtime (`Builder::new_multi_thread`) as well; turns `rt` on |
//!
//! `pin!` and `select!` work without either. What the entry attributes
//! `main` and `test` do depends on the features too:
//!
//! | features | `#[quarn::main]` default flavor | `#[quarn::test]` default flavor |
//! |---|---|---|
//! | `rt-multi-thread` | multi-thread | current-thread |
//! | `rt` only | must be given `flavor = "current_thread"` | current-thread; multi-thread refused |
//! | none | compile error: runtime support not enabled | compile error: runtime support not enabled |
//!
// Without `rt` the modules are gone; their links then lead to the features
// section above, so that the docs of every feature set resolve all links.
#![cfg_attr(
    not(feature = "rt"),
    doc = "[`runtime`]: #features",
    doc = "[`runtime::Builder`]: #features",
    doc = "[`runtime::Runtime`]: #features",
    doc = "[`runtime::Handle`]: #features",
    doc = "[`spawn`]: #features",
    doc = "[`task`]: #features",
    doc = "[`task::JoinHandle`]: #features",
    doc = "[`time`]: #features",
    doc = "[`time::sleep`]: #features",
    doc = "[`time::timeout`]: #features"
)]
#![cfg_attr(docsrs, feature(doc_cfg))]
#![forbid(unsafe_code)]
#![warn(missing_docs)]

// `main` and `test` exist under every feature set, as different macros
// whose pages each tell what that set allows; what they need to run at all
// is `rt`.
#[cfg(feature = "rt-multi-thread")]
#[cfg_attr(docsrs, doc(auto_cfg = false), doc(cfg(feature = "rt")))]
#[doc(inline)]
pub use quarn_macros::{main, test};

#[cfg(all(feature = "rt", not(feature = "rt-multi-thread")))]
#[cfg_attr(docsrs, doc(auto_cfg = false), doc(cfg(feature = "rt")))]
#[doc(inline)]
pub use quarn_macros::{main_rt as main, test_rt as test};

#[cfg(not(feature = "rt"))]
#[doc(inline)]
pub use quarn_macros::{main_fail as main, test_fail as test};

/// Implementation details of [`select!`]: not public interface, free to
/// change at any time.
#[doc(hidden)]
pub use quarn_macros::{select_priv_clean_pattern, select_priv_declare_output_enum};

#[cfg(feature = "rt")]
#[cfg_attr(docsrs, doc(cfg(feature = "rt")))]
pub mod runtime;
#[cfg(feature = "rt")]
#[cfg_attr(docsrs, doc(cfg(feature = "rt")))]
pub mod task;
#[cfg(feature = "rt")]
#[cfg_attr(docsrs, doc(cfg(feature = "rt")))]
pub mod time;

#[cfg(feature = "rt")]
#[cfg_attr(docsrs, doc(cfg(feature = "rt")))]
pub use task::spawn;

mod macros;

/// Support code that the expansions of this crate's macros reach through
/// `$crate`: not public interface.
#[doc(hidden)]
pub mod __private {
    pub use crate::macros::select::rotation;
}
