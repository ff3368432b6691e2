//! The procedural macros of the `quarn` runtime: the entry attributes
//! `#[quarn::main]` and `#[quarn::test]`, and two helpers behind
//! `quarn::select!`. They are meant to be used through `quarn`, which
//! re-exports as `main` and `test` the attributes that fit its features:
//!
//! | quarn's features | `quarn::main` | `quarn::test` |
//! |---|---|---|
//! | `rt-multi-thread` | [`main`] | [`test`] |
//! | `rt` only | [`main_rt`] | [`test_rt`] |
//! | none | [`main_fail`] | [`test_fail`] |
//!
//! # How the macros run
//!
//! The macros themselves live in a C++ core; this crate only carries token
//! streams across to it and back.
//!
//! A stream crosses as flat records, one per token tree (see the core's
//! `src/macros/abi.h`). Spans cross as indices into a table kept here for the
//! length of one call, index 0 being the call site. A group crosses as a
//! handle whose contents are read from the compiler only if the core asks
//! for them, and when the core looks only at the shape of a group's top
//! level, its identifiers and literals cross as handles without their text.
//! When the core needs only a few of a group's top-level trees (the first
//! ones, the last, the last after some punctuation), the bridge answers an
//! outline: those trees' kinds and spans, found in one pass over the level.
//! A token that comes back with its handle is the compiler's own, cloned,
//! so nothing the core passes through is rebuilt.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::cell::RefCell;
use std::fmt::Write as _;
use std::os::raw::{c_char, c_int, c_void};
use std::panic::{catch_unwind, AssertUnwindSafe};

/// Turns `async fn main` into the ordinary `fn main` of a program, which
/// runs the body on a new quarn runtime.
///
/// This is `#[quarn::main]` when quarn is built with its feature
/// `rt-multi-thread`. Without options it builds the multi-thread runtime,
/// with one worker thread per CPU (as `std::thread::available_parallelism`
/// counts them).
///
/// ```
/// #[quarn::main]
/// async fn main() {
///     let answer = quarn::spawn(async { 6 * 7 }).await.unwrap();
///     println!("the answer is {answer}");
/// }
/// ```
///
/// # Expansion
///
/// The attribute takes `async` off the function, turns the body into an
/// `async` block and blocks on it with a runtime built through
/// `quarn::runtime::Builder`. This program:
///
/// ```
/// #[quarn::main]
/// async fn main() {
///     println!("Hello world");
/// }
/// ```
///
/// becomes this one:
///
/// ```
/// # extern crate quarn;
/// fn main() {
///     let body = async {
///         println!("Hello world");
///     };
///     #[allow(clippy::expect_used, clippy::diverging_sub_expression)]
///     {
///         return quarn::runtime::Builder::new_multi_thread()
///             .enable_all()
///             .build()
///             .expect("Failed building the Runtime")
///             .block_on(body);
///     }
/// }
/// ```
///
/// The options change only the builder chain: `flavor` chooses between
/// `new_multi_thread()` and `new_current_thread()`, `worker_threads = 4`
/// adds `.worker_threads(4usize)` after it, `start_paused = true` adds
/// `.start_paused(true)`, and `crate = "path"` puts the path in place of
/// `quarn`. The function keeps its attributes, doc comments, visibility and
/// signature, so `main` may return whatever an ordinary `main` may; the body's
/// output is the function's result. When `main` returns, the runtime is
/// dropped, and with it every task that has not finished. If the runtime
/// cannot be built (a worker thread fails to start), `main` panics with
/// "Failed building the Runtime" and the cause.
///
/// ```
/// use std::error::Error;
///
/// #[quarn::main]
/// async fn main() -> Result<(), Box<dyn Error>> {
///     let text = quarn::spawn(async { "42" }).await?;
///     let number: u32 = text.parse()?;
///     assert_eq!(number, 42);
///     Ok(())
/// }
/// ```
///
/// On an `async fn` with another name the attribute makes a blocking
/// function that builds a runtime for each call; such a function may take
/// parameters. Only a function named `main` must have none.
///
/// ```
/// #[quarn::main(flavor = "current_thread")]
/// async fn double(n: u32) -> u32 {
///     quarn::task::yield_now().await;
///     n * 2
/// }
///
/// fn main() {
///     assert_eq!(double(21), 42);
/// }
/// ```
///
/// # Options
///
/// Options are written `#[quarn::main(name = value, ...)]`, each at most
/// once; every value is a literal. The names are matched whatever their case
/// (`Flavor` is `flavor`).
///
/// | option | value | default |
/// |---|---|---|
/// | `flavor` | `"multi_thread"` or `"current_thread"` | `"multi_thread"` |
/// | `worker_threads` | an integer, at least 1; only with `"multi_thread"` | one per CPU |
/// | `start_paused` | `true` or `false`; only with `"current_thread"` | `false` |
/// | `crate` | a string that holds the path to quarn | `"quarn"` |
///
/// ## `flavor`
///
/// Which runtime runs the body. `"multi_thread"`: a pool of worker threads
/// runs the spawned tasks, while the body itself runs on the thread that
/// called `main`. `"current_thread"`: everything runs on that one thread;
/// spawned tasks run whenever the body waits.
///
/// ```
/// use quarn::runtime::{Handle, RuntimeFlavor};
///
/// #[quarn::main(flavor = "current_thread")]
/// async fn main() {
///     assert_eq!(Handle::current().flavor(), RuntimeFlavor::CurrentThread);
/// }
/// ```
///
/// ## `worker_threads`
///
/// How many worker threads the multi-thread runtime starts: an integer
/// literal of at least 1, in any radix (`0x10` is 16); a suffix such as
/// `4usize` is ignored. Only the multi-thread flavor has workers, so the
/// option is refused with `flavor = "current_thread"`.
///
/// ```
/// #[quarn::main(worker_threads = 2)]
/// async fn main() {
///     assert_eq!(quarn::runtime::Handle::current().worker_count(), 2);
/// }
/// ```
///
/// ## `start_paused`
///
/// With `true` the runtime's clock starts paused: it stands still while any
/// task can make progress and, when none can, jumps straight to the next
/// timer's deadline, so that sleeps end at once and the time they measure is
/// exact. Only the current-thread runtime has such a clock, and `main`
/// defaults to the other one, so the flavor must be given as well; this
/// holds for `start_paused = false` too.
///
/// ```
/// use std::time::Duration;
///
/// #[quarn::main(flavor = "current_thread", start_paused = true)]
/// async fn main() {
///     let start = quarn::time::now();
///     quarn::time::sleep(Duration::from_secs(3600)).await;
///     assert_eq!(quarn::time::now() - start, Duration::from_secs(3600));
/// }
/// ```
///
/// ## `crate`
///
/// The path by which the generated code reaches quarn, as a string. The
/// expansion names `quarn::runtime::Builder`, which a crate that depends on
/// quarn under another name does not have: without this option it fails
/// with "cannot find module or crate `quarn` in this scope" at the attribute.
/// A dependency renamed in `Cargo.toml`:
///
/// ```toml
/// [dependencies]
/// quarn1 = { package = "quarn", version = "0.1", features = ["rt-multi-thread"] }
/// ```
///
/// is used with:
///
/// ```
/// # extern crate quarn as quarn1;
/// # mod quarn {}
/// #[quarn1::main(crate = "quarn1")]
/// async fn main() {
///     quarn1::spawn(async {}).await.unwrap();
/// }
/// ```
///
/// Any path works, with a leading `::` (`"::quarn1"`) or through a module
/// that re-exports quarn (`"support::quarn"`).
///
/// # Features
///
/// What `#[quarn::main]` is depends on quarn's features:
///
/// | quarn's features | `#[quarn::main]` |
/// |---|---|
/// | `rt-multi-thread` | this attribute: both flavors, `"multi_thread"` by default |
/// | `rt` only | the same attribute without the multi-thread runtime: `flavor = "current_thread"` must be written, `"multi_thread"` is refused |
/// | none | always the compile error `The #[quarn::main] macro requires rt or rt-multi-thread.` |
///
/// # Errors
///
/// A mistake is reported as a compile error at the argument or the part of
/// the function that it is about. Only the first one is reported. The function
/// is still expanded beside the error (with the current-thread runtime and no
/// options), so the rest of the crate sees it and reports nothing more about
/// it; only an item that is not a function comes back unchanged.
///
/// | written | message |
/// |---|---|
/// | a function without `async` | ``the `async` keyword is missing from the function declaration`` |
/// | `async fn main` with parameters | `the main function cannot accept arguments` |
/// | `worker_threads` with `flavor = "current_thread"` | ``The `worker_threads` option requires the `multi_thread` runtime flavor. Use `#[quarn::main(flavor = "multi_thread")]` `` |
/// | `start_paused` without `flavor = "current_thread"` | ``The `start_paused` option requires the `current_thread` runtime flavor. Use `#[quarn::main(flavor = "current_thread")]` `` |
/// | `flavor = "multi_thread"` with `rt` only | ``The runtime flavor `multi_thread` requires the `rt-multi-thread` feature.`` |
/// | no `flavor` with `rt` only | ``The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is disabled.`` |
/// | `worker_threads = 0` | `` `worker_threads` may not be 0. `` |
/// | an option twice | `` `flavor` set multiple times. `` (the same for `worker_threads`, `start_paused` and `crate`) |
/// | an unknown option, `workers = 4` | ``Unknown attribute workers is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate` `` |
/// | another flavor, `flavor = "fast"` | ``No such runtime flavor `fast`. The runtime flavors are `current_thread` and `multi_thread`.`` |
/// | a value that is not a literal, `flavor = current_thread` | `Must be a literal` |
/// | a value of the wrong kind: `worker_threads = "4"` | ``Failed to parse value of `worker_threads` as integer.`` |
/// | `flavor = 4` | ``Failed to parse value of `flavor` as string.`` |
/// | `start_paused = 1` | ``Failed to parse value of `start_paused` as bool.`` |
/// | `crate = 5` | ``Failed to parse value of `crate` as path.`` |
/// | a string that is not a path, `crate = "1abc"` | ``Failed to parse value of `crate` as path: "1abc"`` |
/// | a count beyond 64 bits | ``Failed to parse value of `worker_threads` as integer: number too large to fit in target type`` |
/// | an option without a value, `flavor` | ``The `flavor` attribute requires an argument.`` |
/// | a flavor as a bare word, `multi_thread` | `Set the runtime flavor with #[quarn::main(flavor = "multi_thread")].` (`current_thread`: the same with `"current_thread"`) |
/// | an option in parentheses, `flavor("multi_thread")` | `Unknown attribute inside the macro` |
/// | a path as the option's name, `runtime::flavor = "multi_thread"` | `Must have specified ident` |
/// | arguments that are no list, `worker_threads = 2 3` | ``expected `,` `` |
/// | the attribute on an item that is not a function | ``expected `fn` `` |
///
/// Former names are refused with a pointer to the current one:
///
/// | written | message |
/// |---|---|
/// | `core_threads = 4` | ``Attribute `core_threads` is renamed to `worker_threads` `` |
/// | `flavor = "single_thread"` | ``The single threaded runtime flavor is called `current_thread`.`` |
/// | `flavor = "basic_scheduler"` | ``The `basic_scheduler` runtime flavor has been renamed to `current_thread`.`` |
/// | `flavor = "threaded_scheduler"` | ``The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`.`` |
/// | `basic_scheduler` or `single_threaded` as a bare word | `Set the runtime flavor with #[quarn::main(flavor = "current_thread")].` |
/// | `threaded_scheduler` as a bare word | `Set the runtime flavor with #[quarn::main(flavor = "multi_thread")].` |
///
/// ## Refused forms
///
/// Each of these fails to compile, for the reason given above it.
///
/// The current-thread runtime has no worker threads:
///
/// ```compile_fail
/// #[quarn::main(flavor = "current_thread", worker_threads = 2)]
/// async fn main() {}
/// ```
///
/// The multi-thread runtime, `main`'s default, has no paused clock:
///
/// ```compile_fail
/// #[quarn::main(start_paused = true)]
/// async fn main() {}
/// ```
///
/// A program's `main` takes no parameters:
///
/// ```compile_fail
/// #[quarn::main]
/// async fn main(count: u8) {}
/// ```
///
/// Only an `async fn` has a body to run on the runtime:
///
/// ```compile_fail
/// #[quarn::main]
/// fn main() {}
/// ```
///
/// An option is given once:
///
/// ```compile_fail
/// #[quarn::main(worker_threads = 2, worker_threads = 4)]
/// async fn main() {}
/// ```
///
/// Unknown options and former names are refused:
///
/// ```compile_fail
/// #[quarn::main(workers = 4)]
/// async fn main() {}
/// ```
///
/// ```compile_fail
/// #[quarn::main(core_threads = 4)]
/// async fn main() {}
/// ```
///
/// With quarn built with `rt` only, the multi-thread runtime is not there,
/// whether asked for by name or by default:
///
/// ```compile_fail
/// # mod quarn { pub use ::quarn::*; pub use quarn_macros::main_rt as main; }
/// #[quarn::main(flavor = "multi_thread")]
/// async fn main() {}
/// ```
///
/// ```compile_fail
/// # mod quarn { pub use ::quarn::*; pub use quarn_macros::main_rt as main; }
/// #[quarn::main]
/// async fn main() {}
/// ```
#[proc_macro_attribute]
pub fn main(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(Macro::Main, args, item)
}

/// `#[quarn::main]` when quarn has only its current-thread runtime
/// (feature `rt` without `rt-multi-thread`): the flavor must be written.
///
/// It is the same attribute as with `rt-multi-thread` (this crate's
/// `main`), but the multi-thread runtime, `main`'s default, is not there.
///
/// ```
/// # mod quarn { pub use ::quarn::*; pub use quarn_macros::main_rt as main; }
/// #[quarn::main(flavor = "current_thread")]
/// async fn main() {
///     let answer = quarn::spawn(async { 6 * 7 }).await.unwrap();
///     println!("the answer is {answer}");
/// }
/// ```
///
/// It expands as `main` does, with `new_current_thread()`. Of the options,
/// `flavor` must be `"current_thread"`, `start_paused` and `crate` work as
/// for `main`, and `worker_threads` is always refused, since the
/// current-thread runtime has no worker threads. The other errors are those
/// of `main` as well.
///
/// Without `flavor` the attribute would build its default, the multi-thread
/// runtime, which is not built in; the error ``The default runtime flavor is
/// `multi_thread`, but the `rt-multi-thread` feature is disabled.`` stands at
/// the attribute:
///
/// ```compile_fail
/// # mod quarn { pub use ::quarn::*; pub use quarn_macros::main_rt as main; }
/// #[quarn::main]
/// async fn main() {}
/// ```
///
/// Asked for by name, it is refused with ``The runtime flavor `multi_thread`
/// requires the `rt-multi-thread` feature.``; turn that feature of quarn on
/// to use it:
///
/// ```compile_fail
/// # mod quarn { pub use ::quarn::*; pub use quarn_macros::main_rt as main; }
/// #[quarn::main(flavor = "multi_thread")]
/// async fn main() {}
/// ```
#[proc_macro_attribute]
pub fn main_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(Macro::MainRt, args, item)
}

/// Turns an `async fn` into a test: an ordinary `#[test]` function that runs
/// its body on a new quarn runtime, one for each test.
///
/// This is `#[quarn::test]` when quarn is built with its feature
/// `rt-multi-thread`. Without options it builds the current-thread runtime:
/// the body and the tasks it spawns all run on the test's own thread.
///
/// ```
/// #[quarn::test]
/// async fn spawned_tasks_deliver_their_output() {
///     let handle = quarn::spawn(async { 6 * 7 });
///     assert_eq!(handle.await.unwrap(), 42);
/// }
/// ```
///
/// # Expansion
///
/// The attribute puts the compiler's test attribute in front, takes `async`
/// off the function, turns the body into an `async` block, pins it, and
/// blocks on it with a runtime built through `quarn::runtime::Builder`. This
/// test:
///
/// ```
/// #[quarn::test]
/// async fn adds() {
///     assert_eq!(1 + 1, 2);
/// }
/// ```
///
/// becomes this one:
///
/// ```
/// #[::core::prelude::v1::test]
/// fn adds() {
///     let body = async {
///         assert_eq!(1 + 1, 2);
///     };
///     quarn::pin!(body);
///     let body: ::std::pin::Pin<&mut dyn ::std::future::Future<Output = ()>> = body;
///     #[allow(clippy::expect_used, clippy::diverging_sub_expression)]
///     {
///         return quarn::runtime::Builder::new_current_thread()
///             .enable_all()
///             .build()
///             .expect("Failed building the Runtime")
///             .block_on(body);
///     }
/// }
/// ```
///
/// The options change only the builder chain: `flavor` chooses between
/// `new_current_thread()` and `new_multi_thread()`, `worker_threads = 4`
/// adds `.worker_threads(4usize)` after it, `start_paused = true` adds
/// `.start_paused(true)`, and `crate = "path"` puts the path in place of
/// `quarn`, in `quarn::pin!` too. The `Output` of the future is the test's
/// return type, so a test may return a `Result` as any test may. The
/// function's own attributes follow the test attribute, so `#[should_panic]`
/// and `#[ignore]` work as usual.
///
/// ```
/// #[quarn::test]
/// async fn a_test_may_return_a_result() -> Result<(), std::num::ParseIntError> {
///     let number: u32 = quarn::spawn(async { "42" }).await.unwrap().parse()?;
///     assert_eq!(number, 42);
///     Ok(())
/// }
///
/// #[quarn::test]
/// #[should_panic(expected = "boom")]
/// async fn a_panic_in_the_body_fails_the_test() {
///     quarn::task::yield_now().await;
///     panic!("boom");
/// }
/// ```
///
/// # Options
///
/// Options are written `#[quarn::test(name = value, ...)]`, each at most
/// once; every value is a literal. The names are matched whatever their case
/// (`Flavor` is `flavor`).
///
/// | option | value | default |
/// |---|---|---|
/// | `flavor` | `"current_thread"` or `"multi_thread"` | `"current_thread"` |
/// | `worker_threads` | an integer, at least 1; only with `"multi_thread"` | one per CPU |
/// | `start_paused` | `true` or `false`; only with `"current_thread"` | `false` |
/// | `crate` | a string that holds the path to quarn | `"quarn"` |
///
/// ## `flavor`
///
/// Which runtime runs the body. `"current_thread"`: everything runs on the
/// test's thread; spawned tasks run whenever the body waits.
/// `"multi_thread"`: a pool of worker threads runs the spawned tasks, while
/// the body itself runs on the test's thread.
///
/// ```
/// use quarn::runtime::{Handle, RuntimeFlavor};
///
/// #[quarn::test(flavor = "multi_thread")]
/// async fn runs_on_the_multi_thread_runtime() {
///     assert_eq!(Handle::current().flavor(), RuntimeFlavor::MultiThread);
/// }
/// ```
///
/// ## `worker_threads`
///
/// How many worker threads the multi-thread runtime starts: an integer
/// literal of at least 1, in any radix (`0x10` is 16); a suffix such as
/// `4usize` is ignored. Only the multi-thread flavor has workers, and tests
/// default to the other one, so the flavor must be given as well.
///
/// ```
/// #[quarn::test(flavor = "multi_thread", worker_threads = 2)]
/// async fn runs_on_two_workers() {
///     assert_eq!(quarn::runtime::Handle::current().worker_count(), 2);
/// }
/// ```
///
/// ## `start_paused`
///
/// With `true` the runtime's clock starts paused: it stands still while any
/// task can make progress and, when none can, jumps straight to the next
/// timer's deadline, so that sleeps end at once and the time they measure is
/// exact. Only the current-thread runtime, the default of tests, has such a
/// clock; even `start_paused = false` is refused with `"multi_thread"`.
///
/// ```
/// use std::time::Duration;
///
/// #[quarn::test(start_paused = true)]
/// async fn an_hour_passes_at_once() {
///     let start = quarn::time::now();
///     quarn::time::sleep(Duration::from_secs(3600)).await;
///     assert_eq!(quarn::time::now() - start, Duration::from_secs(3600));
/// }
/// ```
///
/// ## `crate`
///
/// The path by which the generated code reaches quarn, as a string. The
/// expansion names `quarn::runtime::Builder` and `quarn::pin!`, which a crate
/// that depends on quarn under another name does not have: without this
/// option it fails with "cannot find module or crate `quarn` in this scope"
/// at the attribute. A dependency renamed in `Cargo.toml`:
///
/// ```toml
/// [dev-dependencies]
/// quarn1 = { package = "quarn", version = "0.1", features = ["rt-multi-thread"] }
/// ```
///
/// is used with:
///
/// ```
/// # extern crate quarn as quarn1;
/// # mod quarn {}
/// #[quarn1::test(crate = "quarn1")]
/// async fn reaches_the_runtime_by_its_new_name() {
///     quarn1::spawn(async {}).await.unwrap();
/// }
/// ```
///
/// Any path works, with a leading `::` (`"::quarn1"`) or through a module
/// that re-exports quarn (`"support::quarn"`).
///
/// # Features
///
/// What `#[quarn::test]` is depends on quarn's features:
///
/// | quarn's features | `#[quarn::test]` |
/// |---|---|
/// | `rt-multi-thread` | this attribute: both flavors, `"current_thread"` by default |
/// | `rt` only | the same attribute without the multi-thread runtime: `"multi_thread"` is refused |
/// | none | always the compile error `The #[quarn::test] macro requires rt or rt-multi-thread.` |
///
/// # Errors
///
/// A mistake is reported as a compile error at the argument or the part of
/// the function that it is about. Only the first one is reported. The function
/// is still expanded beside the error (with the current-thread runtime and no
/// options), so nothing more is reported about it; only an item that is not a
/// function comes back unchanged.
///
/// | written | message |
/// |---|---|
/// | a function without `async` | ``the `async` keyword is missing from the function declaration`` |
/// | a second test attribute, `#[test]` | `second test attribute is supplied` |
/// | `worker_threads` without `flavor = "multi_thread"` | ``The `worker_threads` option requires the `multi_thread` runtime flavor. Use `#[quarn::test(flavor = "multi_thread")]` `` |
/// | `start_paused` with `flavor = "multi_thread"` | ``The `start_paused` option requires the `current_thread` runtime flavor. Use `#[quarn::test(flavor = "current_thread")]` `` |
/// | `flavor = "multi_thread"` with `rt` only | ``The runtime flavor `multi_thread` requires the `rt-multi-thread` feature.`` |
/// | `worker_threads = 0` | `` `worker_threads` may not be 0. `` |
/// | an option twice | `` `flavor` set multiple times. `` (the same for `worker_threads`, `start_paused` and `crate`) |
/// | an unknown option, `workers = 4` | ``Unknown attribute workers is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate` `` |
/// | another flavor, `flavor = "fast"` | ``No such runtime flavor `fast`. The runtime flavors are `current_thread` and `multi_thread`.`` |
/// | a value that is not a literal, `flavor = current_thread` | `Must be a literal` |
/// | a value of the wrong kind: `worker_threads = "4"` | ``Failed to parse value of `worker_threads` as integer.`` |
/// | `flavor = 4` | ``Failed to parse value of `flavor` as string.`` |
/// | `start_paused = 1` | ``Failed to parse value of `start_paused` as bool.`` |
/// | `crate = 5` | ``Failed to parse value of `crate` as path.`` |
/// | a string that is not a path, `crate = "1abc"` | ``Failed to parse value of `crate` as path: "1abc"`` |
/// | a count beyond 64 bits | ``Failed to parse value of `worker_threads` as integer: number too large to fit in target type`` |
/// | an option without a value, `start_paused` | ``The `start_paused` attribute requires an argument.`` |
/// | a flavor as a bare word, `multi_thread` | `Set the runtime flavor with #[quarn::test(flavor = "multi_thread")].` (`current_thread`: the same with `"current_thread"`) |
/// | an option in parentheses, `flavor("multi_thread")` | `Unknown attribute inside the macro` |
/// | a path as the option's name, `runtime::flavor = "multi_thread"` | `Must have specified ident` |
/// | arguments that are no list, `worker_threads = 2 3` | ``expected `,` `` |
/// | the attribute on an item that is not a function | ``expected `fn` `` |
///
/// Former names are refused with a pointer to the current one:
///
/// | written | message |
/// |---|---|
/// | `core_threads = 4` | ``Attribute `core_threads` is renamed to `worker_threads` `` |
/// | `flavor = "single_thread"` | ``The single threaded runtime flavor is called `current_thread`.`` |
/// | `flavor = "basic_scheduler"` | ``The `basic_scheduler` runtime flavor has been renamed to `current_thread`.`` |
/// | `flavor = "threaded_scheduler"` | ``The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`.`` |
/// | `basic_scheduler` or `single_threaded` as a bare word | `Set the runtime flavor with #[quarn::test(flavor = "current_thread")].` |
/// | `threaded_scheduler` as a bare word | `Set the runtime flavor with #[quarn::test(flavor = "multi_thread")].` |
///
/// ## Refused forms
///
/// Each of these fails to compile, for the reason given above it.
///
/// The current-thread runtime, the default of tests, has no worker threads:
///
/// ```compile_fail
/// #[quarn::test(worker_threads = 2)]
/// async fn counts() {}
/// ```
///
/// The multi-thread runtime has no paused clock:
///
/// ```compile_fail
/// #[quarn::test(flavor = "multi_thread", start_paused = true)]
/// async fn waits() {}
/// ```
///
/// The attribute already makes the function a test:
///
/// ```compile_fail
/// #[quarn::test]
/// #[test]
/// async fn twice() {}
/// ```
///
/// Only an `async fn` has a body to run on the runtime:
///
/// ```compile_fail
/// #[quarn::test]
/// fn not_async() {}
/// ```
///
/// An option is given once:
///
/// ```compile_fail
/// #[quarn::test(flavor = "current_thread", flavor = "current_thread")]
/// async fn flavored_twice() {}
/// ```
///
/// Unknown options and former names are refused:
///
/// ```compile_fail
/// #[quarn::test(paused = true)]
/// async fn unknown() {}
/// ```
///
/// ```compile_fail
/// #[quarn::test(flavor = "basic_scheduler")]
/// async fn renamed() {}
/// ```
///
/// With quarn built with `rt` only, the multi-thread runtime is not there:
///
/// ```compile_fail
/// # mod quarn { pub use ::quarn::*; pub use quarn_macros::test_rt as test; }
/// #[quarn::test(flavor = "multi_thread")]
/// async fn runs() {}
/// ```
#[proc_macro_attribute]
pub fn test(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(Macro::Test, args, item)
}

/// `#[quarn::test]` when quarn has only its current-thread runtime
/// (feature `rt` without `rt-multi-thread`), which tests use by default.
///
/// It is the same attribute as with `rt-multi-thread` (this crate's
/// `test`), but the multi-thread runtime is not there.
///
/// ```
/// # mod quarn { pub use ::quarn::*; pub use quarn_macros::test_rt as test; }
/// #[quarn::test(start_paused = true)]
/// async fn an_hour_passes_at_once() {
///     let start = quarn::time::now();
///     quarn::time::sleep(std::time::Duration::from_secs(3600)).await;
///     assert_eq!(quarn::time::now() - start, std::time::Duration::from_secs(3600));
/// }
/// ```
///
/// It expands as `test` does, with `new_current_thread()`. Of the options,
/// `flavor` may only be `"current_thread"`, `start_paused` and `crate` work
/// as for `test`, and `worker_threads` is always refused, since the
/// current-thread runtime has no worker threads. The other errors are those
/// of `test` as well.
///
/// The multi-thread runtime is not built in: ``The runtime flavor
/// `multi_thread` requires the `rt-multi-thread` feature.`` stands at the
/// attribute. Turn that feature of quarn on to use it:
///
/// ```compile_fail
/// # mod quarn { pub use ::quarn::*; pub use quarn_macros::test_rt as test; }
/// #[quarn::test(flavor = "multi_thread")]
/// async fn runs() {}
/// ```
#[proc_macro_attribute]
pub fn test_rt(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(Macro::TestRt, args, item)
}

/// `#[quarn::main]` when quarn is built without a runtime: a compile error
/// that asks for the feature `rt` or `rt-multi-thread`.
///
/// Whatever its arguments and the item, the attribute answers with the
/// error `The #[quarn::main] macro requires rt or rt-multi-thread.` at the
/// attribute, and the item is gone.
/// (A program then also reports that it has no `main` function.)
///
/// ```compile_fail
/// # mod quarn { pub use quarn_macros::main_fail as main; }
/// #[quarn::main]
/// async fn main() {}
/// ```
///
/// No feature of quarn is on by default. Turn on the runtime that `main`
/// should build:
///
/// ```toml
/// [dependencies]
/// quarn = { version = "0.1", features = ["rt-multi-thread"] }
/// ```
///
/// Then `#[quarn::main]` builds the multi-thread runtime by default (this
/// crate's `main`); with `features = ["rt"]` only, it builds the
/// current-thread runtime (this crate's `main_rt`).
#[proc_macro_attribute]
pub fn main_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(Macro::MainFail, args, item)
}

/// `#[quarn::test]` when quarn is built without a runtime: a compile error
/// that asks for the feature `rt` or `rt-multi-thread`.
///
/// Whatever its arguments and the item, the attribute answers with the
/// error `The #[quarn::test] macro requires rt or rt-multi-thread.` at the
/// attribute, and the item is gone.
///
/// ```compile_fail
/// # mod quarn { pub use quarn_macros::test_fail as test; }
/// #[quarn::test]
/// async fn never_runs() {}
/// ```
///
/// No feature of quarn is on by default. Turn on a runtime, for the tests
/// alone if the library itself needs none:
///
/// ```toml
/// [dev-dependencies]
/// quarn = { version = "0.1", features = ["rt"] }
/// ```
///
/// Then `#[quarn::test]` builds the current-thread runtime (this crate's
/// `test_rt`); with `features = ["rt-multi-thread"]` it can build either
/// runtime (this crate's `test`).
#[proc_macro_attribute]
pub fn test_fail(args: TokenStream, item: TokenStream) -> TokenStream {
    expand(Macro::TestFail, args, item)
}

/// Implementation detail of `select!`; not part of the public interface.
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_declare_output_enum(input: TokenStream) -> TokenStream {
    expand(Macro::SelectPrivDeclareOutputEnum, input, TokenStream::new())
}

/// Implementation detail of `select!`; not part of the public interface.
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_clean_pattern(input: TokenStream) -> TokenStream {
    expand(Macro::SelectPrivCleanPattern, input, TokenStream::new())
}

/// The core's macro table, by index.
#[derive(Clone, Copy)]
#[repr(u32)]
enum Macro {
    Main = 0,
    MainRt = 1,
    Test = 2,
    TestRt = 3,
    MainFail = 4,
    TestFail = 5,
    SelectPrivDeclareOutputEnum = 6,
    SelectPrivCleanPattern = 7,
}

// ---- The C interface, declared exactly as src/macros/abi.h does. ----

const TOKEN_GROUP: u8 = 0;
const TOKEN_IDENT: u8 = 1;
const TOKEN_PUNCT: u8 = 2;
const TOKEN_LITERAL: u8 = 3;

const FLAG_JOINT: u8 = 1;
const FLAG_RAW: u8 = 2;
const FLAG_LAZY: u8 = 4;
const FLAG_OPAQUE: u8 = 8;

#[repr(C)]
#[derive(Clone, Copy)]
struct QuarnToken {
    kind: u8,
    delimiter: u8,
    flags: u8,
    reserved: u8,
    span: u32,
    a: u32,
    b: u32,
    c: u32,
    handle: u32,
}

#[repr(C)]
struct QuarnStreamView {
    tokens: *const QuarnToken,
    count: usize,
    text: *const c_char,
    text_len: usize,
}

type FetchGroup = unsafe extern "C" fn(*mut c_void, u32, *mut QuarnStreamView) -> c_int;
type OutlineGroup = unsafe extern "C" fn(*mut c_void, u32, u32, *mut QuarnGroupOutline) -> c_int;

const OUTLINE_LEAD: usize = 3;

#[repr(C)]
struct QuarnGroupOutline {
    tree_count: u32,
    lead_count: u32,
    lead: [QuarnToken; OUTLINE_LEAD],
    last: QuarnToken,
    after_mark_position: u32,
    after_mark: QuarnToken,
}

#[repr(C)]
struct QuarnHost {
    context: *mut c_void,
    fetch_group: Option<FetchGroup>,
    fetch_group_shape: Option<FetchGroup>,
    outline_group: Option<OutlineGroup>,
}

#[repr(C)]
struct QuarnOutput {
    _opaque: [u8; 0],
}

extern "C" {
    fn quarn_expand(
        macro_index: u32,
        args: *const QuarnStreamView,
        item: *const QuarnStreamView,
        host: *const QuarnHost,
    ) -> *mut QuarnOutput;
    fn quarn_output_abandon_message(output: *const QuarnOutput, len: *mut usize) -> *const c_char;
    fn quarn_output_tokens(output: *const QuarnOutput) -> QuarnStreamView;
    fn quarn_output_free(output: *mut QuarnOutput);
}

// The core checks the same layout on its side.
const _: () = {
    use std::mem::{offset_of, size_of};
    assert!(size_of::<QuarnToken>() == 24);
    assert!(offset_of!(QuarnToken, kind) == 0);
    assert!(offset_of!(QuarnToken, delimiter) == 1);
    assert!(offset_of!(QuarnToken, flags) == 2);
    assert!(offset_of!(QuarnToken, reserved) == 3);
    assert!(offset_of!(QuarnToken, span) == 4);
    assert!(offset_of!(QuarnToken, a) == 8);
    assert!(offset_of!(QuarnToken, b) == 12);
    assert!(offset_of!(QuarnToken, c) == 16);
    assert!(offset_of!(QuarnToken, handle) == 20);
    let word = size_of::<usize>();
    assert!(size_of::<QuarnStreamView>() == 4 * word);
    assert!(offset_of!(QuarnStreamView, count) == word);
    assert!(offset_of!(QuarnStreamView, text) == 2 * word);
    assert!(offset_of!(QuarnStreamView, text_len) == 3 * word);
    assert!(size_of::<QuarnHost>() == 4 * word);
    assert!(offset_of!(QuarnHost, fetch_group) == word);
    assert!(offset_of!(QuarnHost, fetch_group_shape) == 2 * word);
    assert!(offset_of!(QuarnHost, outline_group) == 3 * word);
    assert!(offset_of!(QuarnGroupOutline, tree_count) == 0);
    assert!(offset_of!(QuarnGroupOutline, lead_count) == 4);
    assert!(offset_of!(QuarnGroupOutline, lead) == 8);
    assert!(offset_of!(QuarnGroupOutline, last) == 8 + 3 * 24);
    assert!(offset_of!(QuarnGroupOutline, after_mark_position) == 104);
    assert!(offset_of!(QuarnGroupOutline, after_mark) == 108);
    assert!(size_of::<QuarnGroupOutline>() == 132);
};

// ---- One call: the tables behind spans and handles. ----

/// A record with every field zero, for struct updates.
const NO_TOKEN: QuarnToken =
    QuarnToken { kind: 0, delimiter: 0, flags: 0, reserved: 0, span: 0, a: 0, b: 0, c: 0, handle: 0 };

/// Records and text of one stream level, kept alive until the call ends.
#[derive(Default)]
struct Flat {
    tokens: Vec<QuarnToken>,
    text: String,
}

impl Flat {
    fn view(&self) -> QuarnStreamView {
        QuarnStreamView {
            tokens: self.tokens.as_ptr(),
            count: self.tokens.len(),
            text: self.text.as_ptr().cast(),
            text_len: self.text.len(),
        }
    }
}

/// What the indices and handles of one call refer to. Handles are
/// 1-based positions in `groups`, `literals` and `idents`; 0 means "made by
/// the core". Each token keeps the index of the span it was sent with.
#[derive(Default)]
struct Tables {
    spans: Vec<Span>,
    groups: Vec<(Group, u32)>,
    literals: Vec<(Literal, u32)>,
    /// Identifiers sent without their text.
    idents: Vec<(Ident, u32)>,
    /// Group contents handed to the core on request.
    fetched: Vec<Flat>,
}

impl Tables {
    fn new() -> Tables {
        // An attribute's call fetches two groups: the body's shape and the
        // parameters.
        Tables { spans: vec![Span::call_site()], fetched: Vec::with_capacity(2), ..Tables::default() }
    }

    /// Lays out the top-level trees of `stream`; each group goes as a
    /// handle whose contents stay here until the core fetches them. With
    /// `shape_only`, identifiers and literals go as handles without text.
    ///
    /// This crate is usually built unoptimised, where every call of a
    /// generic helper stays a call: the loop writes each record whole,
    /// counts span indices itself and checks that they fit in 32 bits once,
    /// after the loop, before any record can reach the core.
    fn flatten(&mut self, stream: TokenStream, shape_only: bool) -> Flat {
        let trees = stream.into_iter();
        // Records, and spans (up to three a tree), reserved at once.
        let count = trees.size_hint().0;
        let mut flat = Flat { tokens: Vec::with_capacity(count), text: String::new() };
        // The tables of handles too: a stream's shape sends every identifier
        // and literal by handle. Empty streams (no arguments, no
        // parameters) are common: they skip the calls.
        if count != 0 {
            self.groups.reserve(count);
            if shape_only {
                self.idents.reserve(count);
                self.literals.reserve(count);
            } else {
                flat.text.reserve(count * 8);
            }
            self.spans.reserve(count * 3);
        }
        let spans = &mut self.spans;
        let mut next_span = spans.len();
        for tree in trees {
            let span = next_span as u32;
            let record = match tree {
                TokenTree::Punct(punct) => {
                    spans.push(punct.span());
                    next_span += 1;
                    let flags = if matches!(punct.spacing(), Spacing::Joint) { FLAG_JOINT } else { 0 };
                    QuarnToken { kind: TOKEN_PUNCT, flags, span, a: punct.as_char() as u32, ..NO_TOKEN }
                }
                TokenTree::Group(group) => {
                    let delimiter = delimiter_code(group.delimiter());
                    spans.push(group.span());
                    spans.push(group.span_open());
                    spans.push(group.span_close());
                    next_span += 3;
                    self.groups.push((group, span));
                    QuarnToken {
                        kind: TOKEN_GROUP,
                        delimiter,
                        flags: FLAG_LAZY,
                        span,
                        b: span.wrapping_add(1),
                        c: span.wrapping_add(2),
                        handle: self.groups.len() as u32,
                        ..NO_TOKEN
                    }
                }
                TokenTree::Ident(ident) if shape_only => {
                    spans.push(ident.span());
                    next_span += 1;
                    self.idents.push((ident, span));
                    let handle = self.idents.len() as u32;
                    QuarnToken { kind: TOKEN_IDENT, flags: FLAG_OPAQUE, span, handle, ..NO_TOKEN }
                }
                TokenTree::Literal(literal) if shape_only => {
                    spans.push(literal.span());
                    next_span += 1;
                    self.literals.push((literal, span));
                    let handle = self.literals.len() as u32;
                    QuarnToken { kind: TOKEN_LITERAL, flags: FLAG_OPAQUE, span, handle, ..NO_TOKEN }
                }
                TokenTree::Ident(ident) => {
                    spans.push(ident.span());
                    next_span += 1;
                    // Written straight into the buffer; a raw identifier's
                    // `r#` is dropped there for the flag.
                    let start = flat.text.len();
                    let (a, mut b) = push_display(&mut flat.text, &ident);
                    let mut flags = 0;
                    let bytes = flat.text.as_bytes();
                    if bytes.len() > start + 1 && bytes[start] == b'r' && bytes[start + 1] == b'#' {
                        flat.text.replace_range(start..start + 2, "");
                        flags = FLAG_RAW;
                        b -= 2;
                    }
                    QuarnToken { kind: TOKEN_IDENT, flags, span, a, b, ..NO_TOKEN }
                }
                TokenTree::Literal(literal) => {
                    spans.push(literal.span());
                    next_span += 1;
                    let (a, b) = push_display(&mut flat.text, &literal);
                    self.literals.push((literal, span));
                    let handle = self.literals.len() as u32;
                    QuarnToken { kind: TOKEN_LITERAL, span, a, b, handle, ..NO_TOKEN }
                }
            };
            flat.tokens.push(record);
        }
        // The last span index and every handle must have fit in the
        // records' 32 bits; the tables only grow, so their lengths now
        // bound every value written above.
        if next_span - 1 > u32::MAX as usize
            || self.groups.len() > u32::MAX as usize
            || self.idents.len() > u32::MAX as usize
            || self.literals.len() > u32::MAX as usize
        {
            too_many_tokens();
        }
        flat
    }

    /// The outline of `stream`'s top level for the punctuation `mark` (see
    /// the core's `abi.h`): how many trees, the first few, the last, and
    /// the last one right after a `mark`, as records that say only what
    /// kind of tree each is and where it stands. One pass in which each
    /// tree is looked at and dropped (the last one when the pass ends):
    /// nothing is laid out, spelled out or kept for the call, and only the
    /// spans of the answer's trees enter the table. The floor of this work
    /// is `proc_macro` handing the trees over.
    fn outline(&mut self, stream: TokenStream, mark: u32) -> QuarnGroupOutline {
        let mut outline = QuarnGroupOutline {
            tree_count: 0,
            lead_count: 0,
            lead: [NO_TOKEN; OUTLINE_LEAD],
            last: NO_TOKEN,
            after_mark_position: 0,
            after_mark: NO_TOKEN,
        };
        let mut count: usize = 0;
        let mut follows_mark = false;
        let mut after_mark: Option<(usize, Sketch)> = None;
        let mut last: Option<TokenTree> = None;
        for tree in stream {
            if count < OUTLINE_LEAD {
                outline.lead[count] = self.sketch_record(sketch(&tree));
            }
            if follows_mark {
                after_mark = Some((count, sketch(&tree)));
            }
            follows_mark = match &tree {
                TokenTree::Punct(punct) => punct.as_char() as u32 == mark,
                _ => false,
            };
            // Kept rather than dropped here: the last one is sketched after
            // the loop.
            last = Some(tree);
            count += 1;
        }
        outline.tree_count = index_u32(count);
        outline.lead_count = count.min(OUTLINE_LEAD) as u32;
        outline.after_mark_position = outline.tree_count;
        if let Some(tree) = &last {
            outline.last = self.sketch_record(sketch(tree));
        }
        if let Some((position, tree)) = after_mark {
            outline.after_mark_position = position as u32;
            outline.after_mark = self.sketch_record(tree);
        }
        outline
    }

    /// The record of `sketch`, its span entered in the table.
    fn sketch_record(&mut self, sketch: Sketch) -> QuarnToken {
        let (mut record, span) = sketch;
        record.span = index_u32(self.spans.len());
        self.spans.push(span);
        record
    }

    /// Rebuilds the core's answer. Each level's trees go straight into
    /// the compiler's stream as it collects them, with no list of trees
    /// per level between: in an unoptimised build that list costs more
    /// than the trees themselves. Levels nest by recursion down to
    /// `RECURSIVE_LEVELS`; anything deeper is built on a heap stack.
    fn rebuild(&self, tokens: &[QuarnToken], text: &[u8]) -> TokenStream {
        LevelTrees::new(self, tokens, text, 0, tokens.len(), 0).collect()
    }

    /// The span that `record` (at `at`) names.
    fn record_span(&self, record: &QuarnToken, at: usize) -> Span {
        let index = record.span as usize;
        if index >= self.spans.len() {
            malformed(at, "span index out of range");
        }
        self.spans[index]
    }

    /// The tree of a record that opens no new level: a token of the core's
    /// or one of the compiler's own passed back by handle.
    fn token_tree(&self, record: &QuarnToken, at: usize, span: Span, text: &[u8]) -> TokenTree {
        match record.kind {
            TOKEN_GROUP => {
                if record.a != 0 {
                    malformed(at, "a group passed back by handle has contents");
                }
                let (mut group, moved) = original(&self.groups, record, at, "group");
                // Its delimiters were sent at the two spans after its own;
                // the core answers other ones when it set the group's span.
                let delimiters_moved =
                    record.b != record.span.wrapping_add(1) || record.c != record.span.wrapping_add(2);
                if moved || delimiters_moved {
                    group.set_span(span);
                }
                TokenTree::Group(group)
            }
            TOKEN_IDENT if record.handle != 0 => {
                let (mut ident, moved) = original(&self.idents, record, at, "identifier");
                if moved {
                    ident.set_span(span);
                }
                TokenTree::Ident(ident)
            }
            TOKEN_IDENT => {
                let name = record_text(text, record, at);
                let ident = if record.flags & FLAG_RAW != 0 {
                    Ident::new_raw(name, span)
                } else {
                    Ident::new(name, span)
                };
                TokenTree::Ident(ident)
            }
            TOKEN_PUNCT => {
                let Some(ch) = punct_char(record.a) else {
                    malformed(at, "not a punctuation character")
                };
                let spacing = if record.flags & FLAG_JOINT != 0 { Spacing::Joint } else { Spacing::Alone };
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            TOKEN_LITERAL if record.handle != 0 => {
                let (mut literal, moved) = original(&self.literals, record, at, "literal");
                if moved {
                    literal.set_span(span);
                }
                TokenTree::Literal(literal)
            }
            TOKEN_LITERAL => {
                let source = record_text(text, record, at);
                let mut literal: Literal = source.parse().unwrap_or_else(|_| {
                    panic!("quarn-macros: the core produced an invalid literal `{source}`")
                });
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            _ => malformed(at, "unknown token kind"),
        }
    }

    /// The stream of the records `tokens[start..end]`, for levels deeper
    /// than `RECURSIVE_LEVELS`: nested groups are built bottom-up on an explicit
    /// stack, so any depth costs no native stack.
    fn rebuild_deep(&self, tokens: &[QuarnToken], text: &[u8], start: usize, end: usize) -> TokenStream {
        struct Frame {
            delimiter: Delimiter,
            span: Span,
            end: usize,
            trees: Vec<TokenTree>,
        }
        // The level being filled is kept out of the stack of its parents:
        // most records only add to it.
        let mut level = Frame {
            delimiter: Delimiter::None,
            span: Span::call_site(),
            end,
            trees: Vec::with_capacity(level_tree_count(tokens, start, end)),
        };
        let mut parents: Vec<Frame> = Vec::new();
        let mut index = start;
        loop {
            while index == level.end {
                let Some(parent) = parents.pop() else {
                    return level.trees.into_iter().collect();
                };
                let done = std::mem::replace(&mut level, parent);
                let mut group = Group::new(done.delimiter, done.trees.into_iter().collect());
                group.set_span(done.span);
                level.trees.push(TokenTree::Group(group));
            }
            let at = index;
            let record = &tokens[at];
            let span = self.record_span(record, at);
            index += 1;
            if record.kind == TOKEN_GROUP && record.handle == 0 {
                let delimiter = record_delimiter(record, at);
                let contents = record.a as usize;
                if contents > level.end - index {
                    malformed(at, "group contents overrun its parent");
                }
                let group_end = index + contents;
                let trees = Vec::with_capacity(level_tree_count(tokens, index, group_end));
                let group = Frame { delimiter, span, end: group_end, trees };
                parents.push(std::mem::replace(&mut level, group));
                continue;
            }
            let tree = self.token_tree(record, at, span, text);
            level.trees.push(tree);
        }
    }
}

/// A tree of an outline: its record, without a span index yet, and its
/// span.
type Sketch = (QuarnToken, Span);

/// A delimiter as the records give it (`QUARN_DELIMITER_*`).
fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

/// The outline record of `tree`: its kind, a punctuation's character, a
/// group's delimiter.
fn sketch(tree: &TokenTree) -> Sketch {
    match tree {
        TokenTree::Group(group) => {
            let delimiter = delimiter_code(group.delimiter());
            (QuarnToken { kind: TOKEN_GROUP, delimiter, ..NO_TOKEN }, group.span())
        }
        TokenTree::Ident(ident) => (QuarnToken { kind: TOKEN_IDENT, ..NO_TOKEN }, ident.span()),
        TokenTree::Punct(punct) => {
            (QuarnToken { kind: TOKEN_PUNCT, a: punct.as_char() as u32, ..NO_TOKEN }, punct.span())
        }
        TokenTree::Literal(literal) => (QuarnToken { kind: TOKEN_LITERAL, ..NO_TOKEN }, literal.span()),
    }
}

/// How deep the rebuild nests levels by recursion before it moves to the
/// explicit stack of `Tables::rebuild_deep`.
const RECURSIVE_LEVELS: usize = 32;

/// The trees of one level of the core's answer, built one by one as the
/// compiler's stream takes them.
struct LevelTrees<'a> {
    tables: &'a Tables,
    /// The tables' spans, as a slice: indexing it is no call.
    spans: &'a [Span],
    tokens: &'a [QuarnToken],
    text: &'a [u8],
    index: usize,
    end: usize,
    depth: usize,
}

impl<'a> LevelTrees<'a> {
    fn new(
        tables: &'a Tables,
        tokens: &'a [QuarnToken],
        text: &'a [u8],
        start: usize,
        end: usize,
        depth: usize,
    ) -> LevelTrees<'a> {
        LevelTrees { tables, spans: &tables.spans, tokens, text, index: start, end, depth }
    }
}

impl LevelTrees<'_> {
    /// The tree of the next record; there is one (`index < end`).
    fn next_tree(&mut self) -> TokenTree {
        let at = self.index;
        let record = &self.tokens[at];
        let span_index = record.span as usize;
        if span_index >= self.spans.len() {
            malformed(at, "span index out of range");
        }
        let span = self.spans[span_index];
        self.index += 1;
        // Most of an answer is the core's punctuation and identifiers:
        // built here, without the dispatch of `token_tree`.
        if record.kind == TOKEN_PUNCT {
            let Some(ch) = punct_char(record.a) else {
                malformed(at, "not a punctuation character")
            };
            let spacing = if record.flags & FLAG_JOINT != 0 { Spacing::Joint } else { Spacing::Alone };
            let mut punct = Punct::new(ch, spacing);
            punct.set_span(span);
            return TokenTree::Punct(punct);
        }
        if record.kind == TOKEN_IDENT && record.handle == 0 {
            let name = record_text(self.text, record, at);
            let ident =
                if record.flags & FLAG_RAW != 0 { Ident::new_raw(name, span) } else { Ident::new(name, span) };
            return TokenTree::Ident(ident);
        }
        if record.kind != TOKEN_GROUP || record.handle != 0 {
            return self.tables.token_tree(record, at, span, self.text);
        }
        let delimiter = record_delimiter(record, at);
        let contents = record.a as usize;
        if contents > self.end - self.index {
            malformed(at, "group contents overrun its parent");
        }
        let start = self.index;
        self.index += contents;
        let stream = if self.depth < RECURSIVE_LEVELS {
            LevelTrees::new(self.tables, self.tokens, self.text, start, self.index, self.depth + 1).collect()
        } else {
            self.tables.rebuild_deep(self.tokens, self.text, start, self.index)
        };
        let mut group = Group::new(delimiter, stream);
        group.set_span(span);
        TokenTree::Group(group)
    }
}

impl Iterator for LevelTrees<'_> {
    type Item = TokenTree;

    fn next(&mut self) -> Option<TokenTree> {
        if self.index == self.end {
            return None;
        }
        Some(self.next_tree())
    }

    // No lower bound: counting a level's trees up front costs more than
    // the few times the compiler's (optimised) buffer of them grows.
    fn size_hint(&self) -> (usize, Option<usize>) {
        (0, Some(self.end - self.index))
    }

    // The compiler's stream takes the trees through `for_each`, which
    // ends here: no `Option` and one call less a tree than through `next`.
    fn fold<B, F>(mut self, init: B, mut f: F) -> B
    where
        F: FnMut(B, TokenTree) -> B,
    {
        let mut accumulator = init;
        while self.index != self.end {
            let tree = self.next_tree();
            accumulator = f(accumulator, tree);
        }
        accumulator
    }
}

/// The delimiter of the group record `record` (at `at`).
fn record_delimiter(record: &QuarnToken, at: usize) -> Delimiter {
    match record.delimiter {
        0 => Delimiter::Parenthesis,
        1 => Delimiter::Brace,
        2 => Delimiter::Bracket,
        3 => Delimiter::None,
        _ => malformed(at, "unknown delimiter"),
    }
}

/// How many trees the records `tokens[start..end]` make at their own
/// level. A group whose count overruns the range ends the count there;
/// the rebuild reports it when it reaches it.
fn level_tree_count(tokens: &[QuarnToken], start: usize, end: usize) -> usize {
    let mut trees = 0;
    let mut index = start;
    while index < end {
        let record = &tokens[index];
        index += 1;
        trees += 1;
        if record.kind == TOKEN_GROUP && record.handle == 0 {
            let contents = record.a as usize;
            if contents > end - index {
                break;
            }
            index += contents;
        }
    }
    trees
}

/// The compiler's own token that `record` passes back by handle, and
/// whether the core gave it another span than the one it was sent with.
fn original<T: Clone>(table: &[(T, u32)], record: &QuarnToken, at: usize, what: &str) -> (T, bool) {
    match table.get((record.handle as usize).wrapping_sub(1)) {
        Some((token, sent_span)) => (token.clone(), record.span != *sent_span),
        None => malformed(at, &format!("{what} handle out of range")),
    }
}

fn index_u32(index: usize) -> u32 {
    if index > u32::MAX as usize {
        too_many_tokens();
    }
    index as u32
}

fn too_many_tokens() -> ! {
    panic!("quarn-macros: too many tokens for one call")
}

/// Appends `token` as written and returns its offset and length.
fn push_display(text: &mut String, token: &dyn std::fmt::Display) -> (u32, u32) {
    let offset = text.len();
    // Writing to a String does not fail.
    let _ = write!(text, "{token}");
    let end = index_u32(text.len());
    (offset as u32, end - offset as u32)
}

/// The punctuation character of code `code`, if the compiler accepts it
/// as punctuation.
fn punct_char(code: u32) -> Option<char> {
    if code >= 0x80 {
        return None;
    }
    let byte = code as u8;
    if matches!(
        byte,
        b'=' | b'<' | b'>' | b'!' | b'~' | b'+' | b'-' | b'*' | b'/' | b'%' | b'^' | b'&' | b'|' | b'@'
            | b'.' | b',' | b';' | b':' | b'#' | b'$' | b'?' | b'\''
    ) {
        Some(byte as char)
    } else {
        None
    }
}

fn record_text<'t>(text: &'t [u8], record: &QuarnToken, at: usize) -> &'t str {
    let (start, len) = (record.a as usize, record.b as usize);
    if len > text.len() || start > text.len() - len {
        malformed(at, "text out of range");
    }
    let end = start + len;
    match std::str::from_utf8(&text[start..end]) {
        Ok(text) => text,
        Err(_) => malformed(at, "text is not UTF-8"),
    }
}

fn malformed(at: usize, what: &str) -> ! {
    panic!("quarn-macros: malformed expansion from the core: record {at}: {what}")
}

/// # Safety
/// `context` is the `RefCell<Tables>` of the running call, and `out` is
/// writable; both come from `expand` through the core.
unsafe extern "C" fn fetch_group(context: *mut c_void, handle: u32, out: *mut QuarnStreamView) -> c_int {
    fetch(context, handle, out, false)
}

/// # Safety
/// As for `fetch_group`.
unsafe extern "C" fn fetch_group_shape(
    context: *mut c_void,
    handle: u32,
    out: *mut QuarnStreamView,
) -> c_int {
    fetch(context, handle, out, true)
}

/// # Safety
/// As for `fetch_group`.
unsafe fn fetch(context: *mut c_void, handle: u32, out: *mut QuarnStreamView, shape_only: bool) -> c_int {
    // A panic must not unwind into C++; the core abandons the call instead.
    let fetched = catch_unwind(AssertUnwindSafe(|| {
        let tables = &*(context as *const RefCell<Tables>);
        let mut tables = tables.try_borrow_mut().ok()?;
        let stream = tables.groups.get((handle as usize).checked_sub(1)?)?.0.stream();
        let flat = tables.flatten(stream, shape_only);
        let view = flat.view();
        tables.fetched.push(flat);
        Some(view)
    }));
    match fetched {
        Ok(Some(view)) => {
            *out = view;
            0
        }
        _ => 1,
    }
}

/// # Safety
/// As for `fetch_group`.
unsafe extern "C" fn outline_group(
    context: *mut c_void,
    handle: u32,
    mark: u32,
    out: *mut QuarnGroupOutline,
) -> c_int {
    // A panic must not unwind into C++; the core abandons the call instead.
    let outlined = catch_unwind(AssertUnwindSafe(|| {
        let tables = &*(context as *const RefCell<Tables>);
        let mut tables = tables.try_borrow_mut().ok()?;
        let stream = tables.groups.get((handle as usize).checked_sub(1)?)?.0.stream();
        Some(tables.outline(stream, mark))
    }));
    match outlined {
        Ok(Some(outline)) => {
            *out = outline;
            0
        }
        _ => 1,
    }
}

/// Frees the core's answer however `expand` leaves.
struct Output(*mut QuarnOutput);

impl Drop for Output {
    fn drop(&mut self) {
        // SAFETY: the pointer came from quarn_expand and is freed once.
        unsafe { quarn_output_free(self.0) }
    }
}

fn expand(which: Macro, args: TokenStream, item: TokenStream) -> TokenStream {
    let tables = RefCell::new(Tables::new());
    let (args, item) = {
        let mut tables = tables.borrow_mut();
        (tables.flatten(args, false), tables.flatten(item, false))
    };
    let host = QuarnHost {
        context: &tables as *const RefCell<Tables> as *mut c_void,
        fetch_group: Some(fetch_group),
        fetch_group_shape: Some(fetch_group_shape),
        outline_group: Some(outline_group),
    };
    // SAFETY: the views point into `args`, `item` and `tables`, which
    // outlive the call; the core never returns null.
    let output = Output(unsafe { quarn_expand(which as u32, &args.view(), &item.view(), &host) });
    let mut message_len = 0usize;
    // SAFETY: the message, if any, lives as long as `output`.
    let message = unsafe { quarn_output_abandon_message(output.0, &mut message_len) };
    if !message.is_null() {
        // SAFETY: the core hands out `message_len` bytes at `message`.
        let bytes = unsafe { std::slice::from_raw_parts(message.cast::<u8>(), message_len) };
        let message = String::from_utf8_lossy(bytes).into_owned();
        drop(output);
        panic!("{}", message);
    }
    // SAFETY: the records and text live as long as `output`.
    let view = unsafe { quarn_output_tokens(output.0) };
    let tokens = unsafe { raw_slice(view.tokens, view.count) };
    let text = unsafe { raw_slice(view.text.cast::<u8>(), view.text_len) };
    let tables = tables.borrow();
    tables.rebuild(tokens, text)
}

/// # Safety
/// Unless `len` is 0, `ptr` points at `len` valid elements.
unsafe fn raw_slice<'a, T>(ptr: *const T, len: usize) -> &'a [T] {
    if len == 0 || ptr.is_null() {
        &[]
    } else {
        std::slice::from_raw_parts(ptr, len)
    }
}
