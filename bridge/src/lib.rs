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
use std::os::raw::{c_char, c_int, c_void};
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::str::FromStr;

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

// The core checks the same layout on its side. One assertion rather than
// one a field: each is a branch and a message of its own to compile.
const _: () = {
    use std::mem::{offset_of, size_of};
    let word = size_of::<usize>();
    assert!(
        size_of::<QuarnToken>() == 24
            && offset_of!(QuarnToken, kind) == 0
            && offset_of!(QuarnToken, delimiter) == 1
            && offset_of!(QuarnToken, flags) == 2
            && offset_of!(QuarnToken, reserved) == 3
            && offset_of!(QuarnToken, span) == 4
            && offset_of!(QuarnToken, a) == 8
            && offset_of!(QuarnToken, b) == 12
            && offset_of!(QuarnToken, c) == 16
            && offset_of!(QuarnToken, handle) == 20
            && size_of::<QuarnStreamView>() == 4 * word
            && offset_of!(QuarnStreamView, count) == word
            && offset_of!(QuarnStreamView, text) == 2 * word
            && offset_of!(QuarnStreamView, text_len) == 3 * word
            && size_of::<QuarnHost>() == 4 * word
            && offset_of!(QuarnHost, fetch_group) == word
            && offset_of!(QuarnHost, fetch_group_shape) == 2 * word
            && offset_of!(QuarnHost, outline_group) == 3 * word
            && offset_of!(QuarnGroupOutline, tree_count) == 0
            && offset_of!(QuarnGroupOutline, lead_count) == 4
            && offset_of!(QuarnGroupOutline, lead) == 8
            && offset_of!(QuarnGroupOutline, last) == 8 + 3 * 24
            && offset_of!(QuarnGroupOutline, after_mark_position) == 104
            && offset_of!(QuarnGroupOutline, after_mark) == 108
            && size_of::<QuarnGroupOutline>() == 132
    );
};

// ---- One call: the tables behind spans and handles. ----
//
// This crate is usually built unoptimised as a dependency, and a user's
// first build compiles it: every generic std helper it uses is generated
// and described in debug info here, and every call of one stays a call.
// So the code keeps to few element types, one closure and plain loops.

/// A record with every field zero, for struct updates.
const NO_TOKEN: QuarnToken =
    QuarnToken { kind: 0, delimiter: 0, flags: 0, reserved: 0, span: 0, a: 0, b: 0, c: 0, handle: 0 };

/// Records and text of one stream level, kept alive until the call ends.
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

/// What the indices and handles of one call refer to. Handles are 1-based
/// positions in `originals`; 0 means "made by the core".
struct Tables {
    spans: Vec<Span>,
    /// The compiler's groups, literals and identifiers sent by handle, each
    /// with the index of the span it was sent with.
    originals: Vec<(TokenTree, u32)>,
    /// Group contents handed to the core on request.
    fetched: Vec<Flat>,
}

impl Tables {
    fn new() -> Tables {
        // An attribute's call fetches two groups: the body's shape and the
        // parameters.
        let mut tables = Tables { spans: Vec::new(), originals: Vec::new(), fetched: Vec::with_capacity(2) };
        // Span index 0 is the call site.
        tables.spans.push(Span::call_site());
        tables
    }

    /// Lays out the top-level trees of `stream`; each group goes as a
    /// handle whose contents stay here until the core fetches them. With
    /// `shape_only`, identifiers and literals go as handles without text.
    ///
    /// Every call of a helper stays a call in an unoptimised build: the
    /// loop writes each record itself, counts span indices itself and
    /// checks that they fit in 32 bits once, after the loop, before any
    /// record can reach the core.
    fn flatten(&mut self, stream: TokenStream, shape_only: bool) -> Flat {
        let trees = stream.into_iter();
        // Records, handles and spans (up to three a tree), reserved at
        // once. Empty streams (no arguments, no parameters) are common:
        // they skip the calls.
        let count = trees.size_hint().0;
        let mut flat = Flat { tokens: Vec::with_capacity(count), text: String::new() };
        if count != 0 {
            self.originals.reserve(count);
            if !shape_only {
                flat.text.reserve(count * 8);
            }
            self.spans.reserve(count * 3);
        }
        let spans = &mut self.spans;
        let originals = &mut self.originals;
        let mut next_span = spans.len();
        for tree in trees {
            // The outline's record is where this one starts.
            let (mut record, span) = sketch(&tree);
            record.span = next_span as u32;
            spans.push(span);
            next_span += 1;
            // Whether the tree goes by handle.
            let mut kept = true;
            match &tree {
                TokenTree::Punct(punct) => {
                    if matches!(punct.spacing(), Spacing::Joint) {
                        record.flags = FLAG_JOINT;
                    }
                    kept = false;
                }
                TokenTree::Group(group) => {
                    record.flags = FLAG_LAZY;
                    spans.push(group.span_open());
                    spans.push(group.span_close());
                    next_span += 2;
                    record.b = record.span.wrapping_add(1);
                    record.c = record.span.wrapping_add(2);
                }
                _ if shape_only => record.flags = FLAG_OPAQUE,
                TokenTree::Ident(ident) => {
                    // Written straight into the buffer; of a raw
                    // identifier the record takes the name after `r#`.
                    (record.a, record.b) = push_display(&mut flat.text, ident);
                    let bytes = flat.text.as_bytes();
                    let start = record.a as usize;
                    if record.b >= 2 && bytes[start] == b'r' && bytes[start + 1] == b'#' {
                        record.flags = FLAG_RAW;
                        record.a += 2;
                        record.b -= 2;
                    }
                    kept = false;
                }
                TokenTree::Literal(literal) => (record.a, record.b) = push_display(&mut flat.text, literal),
            }
            if kept {
                originals.push((tree, record.span));
                record.handle = originals.len() as u32;
            }
            flat.tokens.push(record);
        }
        // The last span index and every handle must have fit in the
        // records' 32 bits; the tables only grow, so their lengths now
        // bound every value written above.
        if next_span - 1 > u32::MAX as usize || originals.len() > u32::MAX as usize {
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
        outline.lead_count = if count < OUTLINE_LEAD { count as u32 } else { OUTLINE_LEAD as u32 };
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
    /// `RECURSIVE_LEVELS`; anything deeper is built bottom-up.
    fn rebuild(&self, tokens: &[QuarnToken], text: &[u8]) -> TokenStream {
        let mut built = Vec::new();
        LevelTrees::new(self, tokens, text, 0, tokens.len(), 0, &mut built).collect()
    }

    /// The compiler's own token that `record` (at `at`) passes back by
    /// handle, at `span` if the core gave it another span than the one it
    /// was sent with.
    fn original(&self, record: &QuarnToken, at: usize, span: Span) -> TokenTree {
        if record.kind == TOKEN_GROUP && record.a != 0 {
            malformed(at, "a group passed back by handle has contents");
        }
        let (original, sent_span) = match self.originals.get((record.handle as usize).wrapping_sub(1)) {
            Some((tree, sent_span)) if tree_kind(tree) == record.kind => (tree, *sent_span),
            _ => malformed(at, handle_out_of_range(record.kind)),
        };
        // A group's delimiters were sent at the two spans after its own;
        // the core answers other ones when it set the group's span.
        let moved = record.span != sent_span
            || record.kind == TOKEN_GROUP
                && (record.b != record.span.wrapping_add(1) || record.c != record.span.wrapping_add(2));
        let mut tree = original.clone();
        if moved {
            tree.set_span(span);
        }
        tree
    }

    /// The stream of the records `tokens[start..end]`, for levels deeper
    /// than `RECURSIVE_LEVELS`, at no native stack for any depth: the
    /// groups are built last first, so that each group's nested groups are
    /// built before it, and wait on a stack, where the first of a level's
    /// groups is on top when the level is built. The stack has the element
    /// type of `originals`, whose code is there already.
    fn rebuild_deep(&self, tokens: &[QuarnToken], text: &[u8], start: usize, end: usize) -> TokenStream {
        let mut built: Vec<(TokenTree, u32)> = Vec::new();
        let mut at = end;
        while at > start {
            at -= 1;
            let record = &tokens[at];
            if record.kind == TOKEN_GROUP && record.handle == 0 {
                let group = LevelTrees::new(self, tokens, text, at, end, ONE_GROUP, &mut built).next_tree();
                built.push((group, 0));
            }
        }
        LevelTrees::new(self, tokens, text, start, end, BOTTOM_UP, &mut built).collect()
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
    let mut record = QuarnToken { kind: tree_kind(tree), ..NO_TOKEN };
    match tree {
        TokenTree::Group(group) => record.delimiter = delimiter_code(group.delimiter()),
        TokenTree::Punct(punct) => record.a = punct.as_char() as u32,
        TokenTree::Ident(_) | TokenTree::Literal(_) => {}
    }
    (record, tree.span())
}

/// The record kind of `tree` (`QUARN_TOKEN_*`).
fn tree_kind(tree: &TokenTree) -> u8 {
    match tree {
        TokenTree::Group(_) => TOKEN_GROUP,
        TokenTree::Ident(_) => TOKEN_IDENT,
        TokenTree::Punct(_) => TOKEN_PUNCT,
        TokenTree::Literal(_) => TOKEN_LITERAL,
    }
}

/// How deep the rebuild nests levels by recursion before it moves to
/// `Tables::rebuild_deep`.
const RECURSIVE_LEVELS: usize = 32;

/// The depth of the levels that `Tables::rebuild_deep` builds: their
/// groups are built already.
const BOTTOM_UP: usize = RECURSIVE_LEVELS + 1;

/// The depth at which `Tables::rebuild_deep` builds one group of those
/// levels: its contents are a level built bottom-up.
const ONE_GROUP: usize = RECURSIVE_LEVELS + 2;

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
    /// The groups built bottom-up, waiting for their levels.
    built: &'a mut Vec<(TokenTree, u32)>,
}

impl<'a> LevelTrees<'a> {
    fn new(
        tables: &'a Tables,
        tokens: &'a [QuarnToken],
        text: &'a [u8],
        start: usize,
        end: usize,
        depth: usize,
        built: &'a mut Vec<(TokenTree, u32)>,
    ) -> LevelTrees<'a> {
        LevelTrees { tables, spans: &tables.spans, tokens, text, index: start, end, depth, built }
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
        // Most of an answer is the core's punctuation and identifiers: the
        // first two arms.
        match record.kind {
            TOKEN_PUNCT => {
                let Some(ch) = punct_char(record.a) else {
                    malformed(at, "not a punctuation character")
                };
                let spacing = if record.flags & FLAG_JOINT != 0 { Spacing::Joint } else { Spacing::Alone };
                let mut punct = Punct::new(ch, spacing);
                punct.set_span(span);
                TokenTree::Punct(punct)
            }
            TOKEN_IDENT if record.handle == 0 => {
                let name = record_text(self.text, record, at);
                let ident = if record.flags & FLAG_RAW != 0 {
                    Ident::new_raw(name, span)
                } else {
                    Ident::new(name, span)
                };
                TokenTree::Ident(ident)
            }
            TOKEN_GROUP if record.handle == 0 => {
                let delimiter = record_delimiter(record, at);
                let contents = record.a as usize;
                if contents > self.end - self.index {
                    malformed(at, "group contents overrun its parent");
                }
                let start = self.index;
                self.index += contents;
                let stream = if self.depth < RECURSIVE_LEVELS || self.depth == ONE_GROUP {
                    let depth = if self.depth < RECURSIVE_LEVELS { self.depth + 1 } else { BOTTOM_UP };
                    let (tables, built) = (self.tables, &mut *self.built);
                    LevelTrees::new(tables, self.tokens, self.text, start, self.index, depth, built).collect()
                } else if self.depth == RECURSIVE_LEVELS {
                    self.tables.rebuild_deep(self.tokens, self.text, start, self.index)
                } else {
                    return match self.built.pop() {
                        Some((group, _)) => group,
                        None => malformed(at, "group contents overrun its parent"),
                    };
                };
                let mut group = Group::new(delimiter, stream);
                group.set_span(span);
                TokenTree::Group(group)
            }
            TOKEN_LITERAL if record.handle == 0 => {
                let source = record_text(self.text, record, at);
                let mut literal = match Literal::from_str(source) {
                    Ok(literal) => literal,
                    Err(_) => panic!("quarn-macros: the core produced an invalid literal `{source}`"),
                };
                literal.set_span(span);
                TokenTree::Literal(literal)
            }
            TOKEN_GROUP | TOKEN_IDENT | TOKEN_LITERAL => self.tables.original(record, at, span),
            _ => malformed(at, "unknown token kind"),
        }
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

fn handle_out_of_range(kind: u8) -> &'static str {
    match kind {
        TOKEN_GROUP => "group handle out of range",
        TOKEN_IDENT => "identifier handle out of range",
        _ => "literal handle out of range",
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
    let _ = std::fmt::write(text, format_args!("{token}"));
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

/// What the core asks the host about one of the call's groups.
enum Request {
    /// Its contents laid out as records, with identifiers and literals as
    /// handles only with `shape_only`.
    Contents { shape_only: bool, out: *mut QuarnStreamView },
    /// The outline of its top level for the punctuation `mark`.
    Outline { mark: u32, out: *mut QuarnGroupOutline },
}

/// # Safety
/// `context` is the `Tables` of the running call, which nothing else
/// touches while the core runs, and `out` is writable; both come from
/// `expand` through the core.
unsafe extern "C" fn fetch_group(context: *mut c_void, handle: u32, out: *mut QuarnStreamView) -> c_int {
    serve(context, handle, Request::Contents { shape_only: false, out })
}

/// # Safety
/// As for `fetch_group`.
unsafe extern "C" fn fetch_group_shape(
    context: *mut c_void,
    handle: u32,
    out: *mut QuarnStreamView,
) -> c_int {
    serve(context, handle, Request::Contents { shape_only: true, out })
}

/// # Safety
/// As for `fetch_group`.
unsafe extern "C" fn outline_group(
    context: *mut c_void,
    handle: u32,
    mark: u32,
    out: *mut QuarnGroupOutline,
) -> c_int {
    serve(context, handle, Request::Outline { mark, out })
}

/// Answers `request` about the group of handle `handle`: 0 when answered,
/// 1 when there is no such group or answering it panicked.
///
/// # Safety
/// As for `fetch_group`.
unsafe fn serve(context: *mut c_void, handle: u32, request: Request) -> c_int {
    // A panic must not unwind into C++; the core abandons the call instead.
    let served = catch_unwind(AssertUnwindSafe(|| {
        let tables = &mut *context.cast::<Tables>();
        let original = tables.originals.get((handle as usize).wrapping_sub(1));
        let Some((TokenTree::Group(group), _)) = original else { return false };
        let stream = group.stream();
        match request {
            Request::Contents { shape_only, out } => {
                let flat = tables.flatten(stream, shape_only);
                let view = flat.view();
                tables.fetched.push(flat);
                *out = view;
            }
            Request::Outline { mark, out } => *out = tables.outline(stream, mark),
        }
        true
    }));
    match served {
        Ok(true) => 0,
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
    let mut tables = Tables::new();
    let args = tables.flatten(args, false);
    let item = tables.flatten(item, false);
    // The callbacks reach the tables through this pointer alone until the
    // core returns.
    let host = QuarnHost {
        context: (&mut tables as *mut Tables).cast(),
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
        // The panic spells the message out before it unwinds and frees
        // `output`.
        panic!("{}", String::from_utf8_lossy(bytes));
    }
    // SAFETY: the records and text live as long as `output`.
    let view = unsafe { quarn_output_tokens(output.0) };
    let tokens = unsafe { raw_slice(view.tokens, view.count) };
    let text = unsafe { raw_slice(view.text.cast::<u8>(), view.text_len) };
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
