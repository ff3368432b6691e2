//! Branch spellings that sit close to the malformed ones `select!` refuses:
//! each must still read as the branches it looks like.

use std::future::{pending, ready};

mod common;
use common::block_on;

#[derive(Clone, Copy)]
struct Point {
    x: i32,
    y: i32,
}

#[test]
fn conditions_and_block_handlers_without_commas() {
    let (a, b) = (3, 3);
    let got = block_on(async {
        let first = quarn::select! {
            Some(x) = ready(Some(1)), if a == b => {
                x + 10
            }
            Some(x) = ready(Some(2)), if a != b => { x }
            _ = pending::<()>() => { 0 }
        };
        // A condition last, without a trailing comma, and a block `else`
        // without one either.
        let second = quarn::select! {
            v = ready(5), if matches!(Some(a), Some(3)) => v
        };
        let third = quarn::select! {
            Some(v) = ready(None::<i32>), if { a } == b => { v }
            else => {
                let _ = a;
                -1
            }
        };
        // `else` alone: there is nothing to wait on.
        let fourth = quarn::select! { else => 4 };
        [first, second, third, fourth]
    });
    assert_eq!(got, [11, 5, -1, 4]);
}

#[test]
fn patterns_of_every_shape() {
    let got = block_on(async {
        let tuple = quarn::select! { (a, b) = ready((1, 2)) => a + b };
        let literal = quarn::select! { 0 = ready(0) => 1, else => 0 };
        let range = quarn::select! { 1..=5 = ready(9) => 1, else => 2 };
        let slice = quarn::select! { [first, .., last] = ready([3, 0, 4]) => first + last };
        let point = quarn::select! { Point { x, .. } = ready(Point { x: 6, y: 0 }) => x };
        let bound = quarn::select! { p @ Point { y: 0, .. } = ready(Point { x: 1, y: 0 }) => p.x + p.y };
        let either = quarn::select! { Ok(v) | Err(v) = ready(Err::<i32, i32>(8)) => v };
        let wild = quarn::select! { _ = ready("ignored") => 9 };
        [tuple, literal, range, slice, point, bound, either, wild]
    });
    assert_eq!(got, [3, 1, 2, 7, 6, 1, 8, 9]);
}

#[test]
fn futures_and_handlers_that_hold_commas_arrows_and_selects() {
    let got = block_on(async {
        // Commas and `=>` inside groups do not end a branch.
        let grouped = quarn::select! {
            v = ready((1, 2)) => match v {
                (1, b) => b,
                _ => 0,
            },
        };
        // A call with arguments as the future, and a select as another's.
        let times = |a: i32, b: i32| async move { a * b };
        let called = quarn::select! {
            v = times(3, 4) => v,
        };
        let nested = quarn::select! {
            v = async {
                quarn::select! {
                    w = ready(20) => w,
                }
            } => v + 1,
        };
        [grouped, called, nested]
    });
    assert_eq!(got, [2, 12, 21]);
}

#[test]
#[allow(unused_parens)]
fn a_binding_under_forty_parentheses_is_cleaned_at_every_level() {
    // The cleaned pattern comes back rebuilt down to the `mut`, deeper than
    // the levels the bridge builds by recursion.
    let got = block_on(async {
        quarn::select! {
            ((((((((((((((((((((((((((((((((((((((((mut n)))))))))))))))))))))))))))))))))))))))) = ready(41) => {
                n += 1;
                n
            }
        }
    });
    assert_eq!(got, 42);
}
