//! How `select!` reads its branches and when it evaluates them: handler
//! forms, evaluation order, control flow out of handlers, and futures that
//! outlive one `select!`.

use std::cell::RefCell;
use std::future::{pending, ready, IntoFuture, Ready};
use std::time::Duration;

mod common;
use common::block_on;

#[test]
fn handler_forms_and_separators() {
    // Block handlers with and without a comma, an expression handler as the
    // last branch without a trailing comma, and a trailing comma after
    // `else`: the same select in every spelling picks the same branch.
    let picked = block_on(async {
        let a = quarn::select! {
            _ = pending::<()>() => { "pending" }
            v = ready("block, no comma") => { v }
        };
        let b = quarn::select! {
            _ = pending::<()>() => { "pending" },
            v = ready("block, comma") => v
        };
        let c = quarn::select! {
            Some(v) = ready(None::<&str>) => v,
            else => "else, trailing comma",
        };
        [a, b, c]
    });
    assert_eq!(picked, ["block, no comma", "block, comma", "else, trailing comma"]);
}

/// Not a future itself, only through `IntoFuture`.
struct Deferred(u8);

impl IntoFuture for Deferred {
    type Output = u8;
    type IntoFuture = Ready<u8>;
    fn into_future(self) -> Ready<u8> {
        ready(self.0)
    }
}

#[test]
fn conditions_are_evaluated_before_any_future_and_every_future_once() {
    let log = RefCell::new(Vec::new());
    let note = |what: &'static str| log.borrow_mut().push(what);
    let got = block_on(async {
        quarn::select! {
            v = { note("future 0"); pending::<u8>() }, if { note("condition 0"); true } => v,
            v = { note("future 1"); Deferred(5) }, if { note("condition 1"); false } => v,
            v = { note("future 2"); Deferred(6) } => v,
        }
    });
    assert_eq!(got, 6);
    // The disabled branch's future expression is evaluated too, but never
    // polled (it was ready and lost).
    assert_eq!(*log.borrow(), ["condition 0", "condition 1", "future 0", "future 1", "future 2"]);
}

#[test]
fn handlers_can_break_continue_and_return_out_of_the_enclosing_code() {
    async fn first_even(values: &[u32]) -> Option<u32> {
        for &value in values {
            quarn::select! {
                v = ready(value) => {
                    if v % 2 == 1 {
                        continue;
                    }
                    return Some(v);
                }
            }
        }
        None
    }
    assert_eq!(block_on(first_even(&[3, 5, 8, 9])), Some(8));
    assert_eq!(block_on(first_even(&[1])), None);

    let rounds = block_on(async {
        let mut rounds = 0;
        loop {
            rounds += 1;
            quarn::select! {
                _ = ready(()), if rounds == 3 => break rounds,
                else => {}
            }
        }
    });
    assert_eq!(rounds, 3);
}

#[test]
fn a_pinned_future_survives_several_selects_and_nesting_works() {
    let (ticks, inner) = block_on(async {
        let deadline = quarn::time::sleep(Duration::from_secs(10));
        quarn::pin!(deadline);
        let mut ticks = 0;
        loop {
            quarn::select! {
                _ = &mut deadline => break,
                _ = quarn::time::sleep(Duration::from_secs(3)) => ticks += 1,
            }
        }
        // A select inside a handler of another select has its own output type.
        let inner = quarn::select! {
            v = ready(1u8) => quarn::select! {
                w = ready("inner") => (v, w),
            },
        };
        (ticks, inner)
    });
    // Ticks at 3, 6 and 9 seconds; the deadline at 10 ends the loop.
    assert_eq!((ticks, inner), (3, (1, "inner")));
}
