//! `pin!` and `select!`, and the support code their expansions call.

pub(crate) mod select;

/// Pins futures on the stack: `quarn::pin!(x);` shadows the local `x` by a
/// `Pin<&mut T>` to the value that `x` held, so that a future which is not
/// `Unpin` can be polled or awaited by mutable reference. Several names may
/// be given at once: `quarn::pin!(a, b);`.
///
/// ```
/// use std::future::Future;
/// use std::pin::Pin;
///
/// let body = async { 1 + 1 };
/// quarn::pin!(body);
/// let body: Pin<&mut dyn Future<Output = i32>> = body;
/// # let _ = body;
/// ```
#[macro_export]
macro_rules! pin {
    ($($name:ident),+ $(,)?) => {
        $(
            #[allow(unused_mut)]
            let mut $name = ::core::pin::pin!($name);
        )+
    };
}


/// Waits on several futures at once and runs the handler of the first one
/// that completes with an output matching its pattern.
///
/// ```text
/// quarn::select! {
///     pattern = future => handler,
///     pattern = future, if condition => handler,
///     pattern = future => { block handler }
///     else => handler,
/// }
/// ```
///
/// # Branches
///
/// Each branch is `pattern = future => handler`. The future is any
/// expression whose value implements [`IntoFuture`](core::future::IntoFuture)
/// (futures themselves, `&mut` to a pinned future, and values that only
/// turn into futures). The handler is an expression; the pattern's
/// bindings are in scope in it, and its value becomes the value of the
/// whole `select!`, so every handler must have the same type.
///
/// Branches are separated by commas, and a comma after the last one is
/// optional. A branch whose handler is a block may leave out its comma:
/// the block ends the branch (a handler that starts with a block and goes
/// on, like `{ a }.len()`, needs parentheses).
///
/// A branch may carry a precondition, `, if condition`, after its future:
/// when the condition is `false`, the branch is disabled from the start and
/// its future is never polled.
///
/// An `else => handler` branch, which must come last, runs when every other
/// branch is disabled. Without it, a `select!` whose branches are all
/// disabled panics.
///
/// # Order of events
///
/// 1. The conditions are evaluated first, in order. Then every branch's
///    future expression is evaluated, in order, disabled branches included;
///    a disabled branch's future is never polled.
/// 2. Each time the `select!` is polled, it polls the enabled futures in
///    turn, starting from a randomly chosen branch, so that no branch is
///    favoured when several are ready at once.
/// 3. When a future completes, its output is checked against its branch's
///    pattern without being moved. On a match, the branch's handler runs
///    with the pattern's bindings, and no other future is polled again; the
///    futures are dropped when the `select!` ends. Otherwise the output is
///    dropped, the branch is disabled, and the `select!` waits on the
///    others: a pattern such as `Some(v)` thus skips a future that ends with
///    `None`.
/// 4. Once every branch is disabled, the `else` handler runs.
///
/// Handlers run in the enclosing code, not in a closure: `return`, `break`,
/// `continue` and `?` in a handler act on the function or loop around the
/// `select!`.
///
/// # Limits
///
/// A `select!` waits with `.await`, so it can only be used inside `async`
/// code. It takes at most 64 branches, `else` not counted.
///
/// # Examples
///
/// The first future to finish wins.
///
/// ```
/// # quarn::runtime::Builder::new_current_thread().start_paused(true).build().unwrap().block_on(async {
/// use std::time::Duration;
/// use quarn::time::sleep;
///
/// let winner = quarn::select! {
///     _ = sleep(Duration::from_secs(10)) => "slow",
///     _ = sleep(Duration::from_secs(1)) => "fast",
/// };
/// assert_eq!(winner, "fast");
/// # });
/// ```
///
/// A pattern that does not match disables its branch, and so does a false
/// precondition; with every branch disabled, `else` runs.
///
/// ```
/// # quarn::runtime::Builder::new_current_thread().start_paused(true).build().unwrap().block_on(async {
/// let enabled = false;
/// let got = quarn::select! {
///     Some(v) = async { None::<u32> } => v,
///     v = async { 2 }, if enabled => v,
///     else => 0,
/// };
/// assert_eq!(got, 0);
/// # });
/// ```
///
/// A pinned future can be awaited by reference across several `select!`s,
/// and block handlers need no comma.
///
/// ```
/// # quarn::runtime::Builder::new_current_thread().start_paused(true).build().unwrap().block_on(async {
/// use std::time::Duration;
/// use quarn::time::sleep;
///
/// let deadline = sleep(Duration::from_secs(10));
/// quarn::pin!(deadline);
/// let mut ticks = 0;
/// loop {
///     quarn::select! {
///         _ = &mut deadline => {
///             break;
///         }
///         _ = sleep(Duration::from_secs(3)) => {
///             ticks += 1;
///         }
///     }
/// }
/// assert_eq!(ticks, 3);
/// # });
/// ```
///
/// Outside `async` code there is nothing to wait with:
///
/// ```compile_fail
/// fn not_async() -> u8 {
///     quarn::select! {
///         v = async { 1 } => v,
///     }
/// }
/// ```
///
/// `else` must be the last branch:
///
/// ```compile_fail
/// # async fn f() -> u8 {
/// quarn::select! {
///     else => 0,
///     v = async { 1 } => v,
/// }
/// # }
/// ```
#[macro_export]
macro_rules! select {
    ($($input:tt)*) => {
        // The supply is a list of the index and variant name of each
        // branch, nested so that taking its head is one match: `(head rest)`,
        // ending with the count that a 65th branch would find.
        $crate::__select_inner!(@munch []
            ((0 _0) ((1 _1) ((2 _2) ((3 _3) ((4 _4) ((5 _5) ((6 _6) ((7 _7) ((8 _8) ((9 _9)
            ((10 _10) ((11 _11) ((12 _12) ((13 _13) ((14 _14) ((15 _15) ((16 _16) ((17 _17)
            ((18 _18) ((19 _19) ((20 _20) ((21 _21) ((22 _22) ((23 _23) ((24 _24) ((25 _25)
            ((26 _26) ((27 _27) ((28 _28) ((29 _29) ((30 _30) ((31 _31) ((32 _32) ((33 _33)
            ((34 _34) ((35 _35) ((36 _36) ((37 _37) ((38 _38) ((39 _39) ((40 _40) ((41 _41)
            ((42 _42) ((43 _43) ((44 _44) ((45 _45) ((46 _46) ((47 _47) ((48 _48) ((49 _49)
            ((50 _50) ((51 _51) ((52 _52) ((53 _53) ((54 _54) ((55 _55) ((56 _56) ((57 _57)
            ((58 _58) ((59 _59) ((60 _60) ((61 _61) ((62 _62) ((63 _63) ((64))
            ))))))))))))))))))))))))))))))))
            ))))))))))))))))))))))))))))))))
            $($input)*)
    };
}

/// The rules behind [`select!`]: not public interface.
#[doc(hidden)]
#[macro_export]
macro_rules! __select_inner {
    // The branches are normalised one at a time into
    // `(index variant pattern future condition handler)`, each part one token
    // tree, and collected in `[$branches]`; `$supply` gives each its index
    // and variant name.
    //
    // Every step tries the rules in order, so the ones that fail on an
    // ordinary branch come first and match both groups whole, as one tree
    // each, before looking at the branch: a failed attempt then costs next
    // to nothing.

    // `else` is looked at before any rule reads a pattern: the pattern
    // parser stops the whole expansion on a keyword.
    (@munch $branches:tt $supply:tt else $($rest:tt)*) => {
        $crate::__select_inner!(@else $branches $supply $($rest)*)
    };
    (@munch $branches:tt $supply:tt) => {
        $crate::__select_inner!(@end $branches $supply)
    };
    // The supply is used up and a branch is left.
    (@munch $branches:tt ((64)) $($rest:tt)+) => {
        ::core::compile_error!("select! takes at most 64 branches (not counting `else`)")
    };

    (@munch [$($branch:tt)*] (($i:tt $v:ident) $supply:tt)
        $p:pat = $f:expr, if $c:expr => $h:block, $($rest:tt)*) => {
        $crate::__select_inner!(@munch [$($branch)* ($i $v $p $f $c $h)] $supply $($rest)*)
    };
    (@munch [$($branch:tt)*] (($i:tt $v:ident) $supply:tt)
        $p:pat = $f:expr, if $c:expr => $h:block $($rest:tt)*) => {
        $crate::__select_inner!(@munch [$($branch)* ($i $v $p $f $c $h)] $supply $($rest)*)
    };
    (@munch [$($branch:tt)*] (($i:tt $v:ident) $supply:tt)
        $p:pat = $f:expr, if $c:expr => $h:expr, $($rest:tt)*) => {
        $crate::__select_inner!(@munch [$($branch)* ($i $v $p $f $c $h)] $supply $($rest)*)
    };
    (@munch [$($branch:tt)*] (($i:tt $v:ident) $supply:tt)
        $p:pat = $f:expr, if $c:expr => $h:expr) => {
        $crate::__select_inner!(@munch [$($branch)* ($i $v $p $f $c $h)] $supply)
    };
    (@munch [$($branch:tt)*] (($i:tt $v:ident) $supply:tt)
        $p:pat = $f:expr => $h:block, $($rest:tt)*) => {
        $crate::__select_inner!(@munch [$($branch)* ($i $v $p $f true $h)] $supply $($rest)*)
    };
    (@munch [$($branch:tt)*] (($i:tt $v:ident) $supply:tt)
        $p:pat = $f:expr => $h:block $($rest:tt)*) => {
        $crate::__select_inner!(@munch [$($branch)* ($i $v $p $f true $h)] $supply $($rest)*)
    };
    (@munch [$($branch:tt)*] (($i:tt $v:ident) $supply:tt)
        $p:pat = $f:expr => $h:expr, $($rest:tt)*) => {
        $crate::__select_inner!(@munch [$($branch)* ($i $v $p $f true $h)] $supply $($rest)*)
    };
    (@munch [$($branch:tt)*] (($i:tt $v:ident) $supply:tt)
        $p:pat = $f:expr => $h:expr) => {
        $crate::__select_inner!(@munch [$($branch)* ($i $v $p $f true $h)] $supply)
    };
    // No rule above takes the next branch: it is malformed. Reached only
    // after every well-formed reading failed, so it costs correct input
    // nothing.
    (@munch $branches:tt $supply:tt $($rest:tt)+) => {
        $crate::__select_inner!(@malformed [] $($rest)*)
    };

    (@else $branches:tt (($n:tt $($unused:ident)?) $($more:tt)?) => $else:expr $(,)?) => {
        $crate::__select_inner!(@emit [$n] $branches [$else])
    };
    (@else $branches:tt $supply:tt => $else:expr, $($rest:tt)+) => {
        ::core::compile_error!("`else` must be the last branch of select!")
    };
    (@else $branches:tt $supply:tt => $else:block $($rest:tt)+) => {
        ::core::compile_error!("`else` must be the last branch of select!")
    };
    (@else $branches:tt $supply:tt $($rest:tt)*) => {
        $crate::__select_inner!(@malformed [else] $($rest)*)
    };

    (@end [] $supply:tt) => {
        ::core::compile_error!("select! needs at least one branch")
    };
    (@end $branches:tt (($n:tt $($unused:ident)?) $($more:tt)?)) => {
        $crate::__select_inner!(@emit [$n] $branches
            [::core::panic!("all branches of select! are disabled and there is no else branch")])
    };

    (@emit [$n:tt] [$(($i:tt $v:ident $p:tt $f:tt $c:tt $h:tt))*] [$($else:tt)*]) => {{
        // The output-enum helper counts the trees in its group: one index
        // per branch.
        mod __quarn_select_util {
            $crate::select_priv_declare_output_enum!(($($i)*));
        }
        #[allow(unused_mut)]
        let mut __disabled: __quarn_select_util::Mask = 0;
        $(
            if !$c {
                __disabled |= 1 << $i;
            }
        )*
        #[allow(unused_mut, unused_variables)]
        let mut __futures = ($(::core::pin::pin!(::core::future::IntoFuture::into_future($f)),)*);
        let __output = ::core::future::poll_fn(|__cx| {
            let mut __pending = false;
            for __branch in $crate::__private::rotation($n) {
                match __branch {
                    $(
                        $i => {
                            let __mask: __quarn_select_util::Mask = 1 << $i;
                            if __disabled & __mask != 0 {
                                continue;
                            }
                            let __out = match ::core::future::Future::poll(__futures.$i.as_mut(), __cx) {
                                ::core::task::Poll::Ready(__out) => __out,
                                ::core::task::Poll::Pending => {
                                    __pending = true;
                                    continue;
                                }
                            };
                            // Done either way: a non-matching output disables
                            // the branch.
                            __disabled |= __mask;
                            // Checked by reference with the binding markers
                            // taken out. In parentheses, so that an or-pattern
                            // at the top is cleaned in every alternative too.
                            #[allow(unused_variables, unreachable_patterns, unused_parens)]
                            match &__out {
                                $crate::select_priv_clean_pattern!(($p)) => {}
                                _ => continue,
                            }
                            return ::core::task::Poll::Ready(__quarn_select_util::Out::$v(__out));
                        }
                    )*
                    _ => ::core::unreachable!("select! polled a branch that does not exist"),
                }
            }
            if __pending {
                ::core::task::Poll::Pending
            } else {
                ::core::task::Poll::Ready(__quarn_select_util::Out::Disabled)
            }
        })
        .await;
        #[allow(unreachable_patterns)]
        match __output {
            $(__quarn_select_util::Out::$v($p) => $h,)*
            __quarn_select_util::Out::Disabled => { $($else)* }
            _ => ::core::unreachable!("a select! output stopped matching the pattern it matched"),
        }
    }};

    // A malformed branch is quoted up to the comma that ends it (one that
    // opens a precondition does not) or a semicolon, which no branch holds.
    (@malformed [] , $($rest:tt)*) => {
        $crate::__select_inner!(@malformed_error ,)
    };
    (@malformed [$($seen:tt)*] , if $($rest:tt)*) => {
        $crate::__select_inner!(@malformed [$($seen)* , if] $($rest)*)
    };
    (@malformed [$($seen:tt)*] , $($rest:tt)*) => {
        $crate::__select_inner!(@malformed_error $($seen)*)
    };
    (@malformed [$($seen:tt)*] ; $($rest:tt)*) => {
        $crate::__select_inner!(@malformed_error $($seen)* ;)
    };
    (@malformed [$($seen:tt)*] $next:tt $($rest:tt)*) => {
        $crate::__select_inner!(@malformed [$($seen)* $next] $($rest)*)
    };
    (@malformed [$($seen:tt)*]) => {
        $crate::__select_inner!(@malformed_error $($seen)*)
    };
    (@malformed_error $($branch:tt)*) => {
        ::core::compile_error!(::core::concat!(
            "malformed select! branch `",
            ::core::stringify!($($branch)*),
            "`: expected `pattern = future => handler`, optionally with `, if condition` \
             after the future, or `else => handler` as the last branch",
        ))
    };
}
