//! `select!` through the real compiler: branch choice, patterns that
//! disable their branch, preconditions and the 64-branch limit.

use std::cell::Cell;
use std::future::{pending, ready, Future};
use std::pin::Pin;
use std::task::{Context, Poll};
use std::time::Duration;

mod common;
use common::block_on;

/// A future that fails the test if it is ever polled.
struct NeverPoll;

impl Future for NeverPoll {
    type Output = u32;
    fn poll(self: Pin<&mut Self>, _: &mut Context<'_>) -> Poll<u32> {
        panic!("a disabled branch was polled");
    }
}

#[test]
fn the_branch_that_completes_first_wins() {
    let got = block_on(async {
        quarn::select! {
            v = pending::<u32>() => v,
            v = async {
                quarn::time::sleep(Duration::from_millis(5)).await;
                2
            } => v,
            v = async {
                quarn::time::sleep(Duration::from_millis(50)).await;
                3
            } => v,
        }
    });
    assert_eq!(got, 2);
}

#[test]
fn ready_branches_are_polled_fairly() {
    let mut wins = [0u32; 2];
    for _ in 0..200 {
        let winner = block_on(async {
            quarn::select! {
                v = ready(0usize) => v,
                v = ready(1usize) => v,
            }
        });
        wins[winner] += 1;
    }
    assert!(wins[0] > 0 && wins[1] > 0, "wins: {wins:?}");
}

#[test]
fn an_output_that_does_not_match_disables_its_branch() {
    // The only branch is refuted: `else` runs.
    let got = block_on(async {
        quarn::select! {
            Some(ref s) = async { None::<String> } => s.len(),
            else => 99,
        }
    });
    assert_eq!(got, 99);

    // A refuted branch gives way to a later one.
    let got = block_on(async {
        quarn::select! {
            Ok(v) = async { Err::<u32, String>("no".to_owned()) } => v,
            v = async {
                quarn::time::sleep(Duration::from_millis(10)).await;
                7
            } => v,
        }
    });
    assert_eq!(got, 7);
}

#[test]
fn binding_markers_work_in_the_handler() {
    // The match check borrows the output: `ref` and `mut` bindings of
    // non-Copy values neither move it nor fail to borrow it.
    let got = block_on(async {
        quarn::select! {
            Some(ref s) = async { Some(String::from("four")) } => s.len(),
        }
    });
    assert_eq!(got, 4);

    let got = block_on(async {
        quarn::select! {
            (mut v, ref name) = async { (vec![1], String::from("n")) } => {
                v.push(2);
                format!("{name}{v:?}")
            }
        }
    });
    assert_eq!(got, "n[1, 2]");

    // Markers inside parentheses are cleaned too.
    let got = block_on(async {
        #[allow(unused_parens)]
        let value = quarn::select! {
            Some((mut v)) = async { Some(vec![1]) } => {
                v.push(3);
                v
            }
        };
        value
    });
    assert_eq!(got, vec![1, 3]);

    // And in every alternative of a top-level or-pattern.
    #[allow(dead_code)]
    enum Either {
        Left(Vec<u8>),
        Right(Vec<u8>),
    }
    let got = block_on(async {
        quarn::select! {
            Either::Left(mut v) | Either::Right(mut v) = async { Either::Right(vec![4]) } => {
                v.push(5);
                v
            }
        }
    });
    assert_eq!(got, vec![4, 5]);
}

/// Hands a pattern on as `$p:pat`, the way a user's own macro would: it
/// reaches the pattern helper wrapped in invisible groups.
macro_rules! forward {
    ($p:pat, $f:expr, $h:block) => {
        quarn::select! {
            $p = $f => $h,
            else => Default::default(),
        }
    };
}

#[test]
fn patterns_forwarded_by_other_macros_are_cleaned() {
    let got = block_on(async {
        // Left uncleaned, `mut v` would move the Vec out of the borrowed
        // output and fail to compile.
        forward!(Some((ref s, mut v)), async { Some((String::from("ab"), vec![1])) }, {
            v.push(s.len());
            v
        })
    });
    assert_eq!(got, vec![1, 2]);

    let got = block_on(async { forward!(Some(ref s), async { None::<String> }, { s.len() }) });
    assert_eq!(got, 0);
}

#[test]
fn preconditions_disable_branches_before_polling() {
    let got = block_on(async {
        quarn::select! {
            v = NeverPoll, if false => v,
            v = ready(2u32), if 1 + 1 == 2 => v,
        }
    });
    assert_eq!(got, 2);

    let evaluated = Cell::new(false);
    let got = block_on(async {
        quarn::select! {
            v = async { evaluated.set(true); NeverPoll.await }, if false => v,
            else => 0,
        }
    });
    assert_eq!(got, 0);
    assert!(!evaluated.get(), "a disabled branch's future ran");
}

#[test]
#[should_panic(expected = "all branches of select! are disabled")]
fn no_else_and_every_branch_disabled_panics() {
    block_on(async {
        quarn::select! {
            Some(v) = ready(None::<u8>) => v,
        }
    });
}

/// A future that completes with `index` only when it is the `winner`, and
/// otherwise never.
fn branch(index: u32, winner: u32) -> Pin<Box<dyn Future<Output = Option<u32>>>> {
    if index == winner {
        Box::pin(ready(Some(index)))
    } else {
        Box::pin(pending())
    }
}

macro_rules! select_over {
    ($winner:expr; $($index:literal)*) => {
        quarn::select! {
            $( Some(v) = branch($index, $winner) => (v, $index), )*
            else => (u32::MAX, u32::MAX),
        }
    };
}

#[test]
fn sixty_four_branches_compile_and_run() {
    for winner in [0, 7, 8, 31, 32, 63] {
        let got = block_on(async {
            select_over!(winner;
                0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29
                30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55
                56 57 58 59 60 61 62 63)
        });
        assert_eq!(got, (winner, winner));
    }
}

#[test]
fn sixty_four_refuted_branches_fall_to_else() {
    let got = block_on(async {
        macro_rules! none_64 {
            ($($index:literal)*) => {
                quarn::select! {
                    $( Some(v) = ready(None::<u32>) => v + $index, )*
                    else => 64,
                }
            };
        }
        none_64!(
            0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29
            30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55
            56 57 58 59 60 61 62 63)
    });
    assert_eq!(got, 64);
}
