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
/// 1. The `if` conditions are evaluated first, in order; a branch whose
///    condition is false is disabled. Then every branch's future expression
///    is evaluated, in order (`IntoFuture` values are accepted), disabled
///    branches included; a disabled branch's future is never polled.
/// 2. Each time the `select!` is polled, the enabled futures are polled in
///    turn, starting from a randomly chosen branch so that no branch is
///    favoured when several are ready.
/// 3. When a future completes, its output is checked against its branch's
///    pattern without moving it. On a match, the other futures are dropped
///    and that branch's handler runs with the pattern's bindings; its value
///    is the value of the `select!`. Otherwise the branch is disabled and
///    the others go on.
/// 4. Once every branch is disabled, the `else` handler runs; without an
///    `else`, the `select!` panics.
///
/// Branches are separated by commas; one whose handler is a block may omit
/// it (a handler that starts with a block and goes on, like
/// `{ a }.len()`, needs parentheses). A `select!` may hold up to 64
/// branches. It can only be used inside `async` code.
///
/// ```
/// # let rt = quarn::runtime::Builder::new_current_thread().start_paused(true).build().unwrap();
/// # rt.block_on(async {
/// use std::time::Duration;
///
/// let slow = quarn::time::sleep(Duration::from_secs(10));
/// let fast = async { Some(7) };
/// let got = quarn::select! {
///     _ = slow => 0,
///     Some(n) = fast, if true => n,
///     else => -1,
/// };
/// assert_eq!(got, 7);
/// # });
/// ```
#[macro_export]
macro_rules! select {
    // The branches are normalised one at a time into
    // `(index variant pattern future condition handler)`, each part one token
    // tree. `[$count]` holds one `_` per branch, the form the output-enum
    // helper counts; `[$supply]` holds the index and variant name of every
    // branch still to come, ending with the branch count that follows 64
    // branches.

    // The `else` branch ends the input.
    (@munch [$($count:tt)*] [($n:tt $($unused:ident)?) $($supply:tt)*] [$($branch:tt)*]
        else => $else:expr $(,)?) => {
        $crate::select!(@emit [$($count)*] [$n] [$($branch)*] [$else])
    };
    (@munch [] [$($supply:tt)*] []) => {
        ::core::compile_error!("select! needs at least one branch")
    };
    (@munch [$($count:tt)*] [($n:tt $($unused:ident)?) $($supply:tt)*] [$($branch:tt)*]) => {
        $crate::select!(@emit [$($count)*] [$n] [$($branch)*]
            [::core::panic!("all branches of select! are disabled and there is no else branch")])
    };
    // A 65th branch: the output-enum helper refuses the count.
    (@munch [$($count:tt)*] [(64)] [$($branch:tt)*] $($rest:tt)+) => {{
        mod __quarn_select_util {
            $crate::select_priv_declare_output_enum!(($($count)* _));
        }
        ::core::unreachable!()
    }};

    (@munch [$($count:tt)*] [($i:tt $v:ident) $($supply:tt)*] [$($branch:tt)*]
        $p:pat = $f:expr, if $c:expr => $h:block, $($rest:tt)*) => {
        $crate::select!(@munch [$($count)* _] [$($supply)*] [$($branch)* ($i $v $p $f $c $h)] $($rest)*)
    };
    (@munch [$($count:tt)*] [($i:tt $v:ident) $($supply:tt)*] [$($branch:tt)*]
        $p:pat = $f:expr, if $c:expr => $h:block $($rest:tt)*) => {
        $crate::select!(@munch [$($count)* _] [$($supply)*] [$($branch)* ($i $v $p $f $c $h)] $($rest)*)
    };
    (@munch [$($count:tt)*] [($i:tt $v:ident) $($supply:tt)*] [$($branch:tt)*]
        $p:pat = $f:expr, if $c:expr => $h:expr, $($rest:tt)*) => {
        $crate::select!(@munch [$($count)* _] [$($supply)*] [$($branch)* ($i $v $p $f $c $h)] $($rest)*)
    };
    (@munch [$($count:tt)*] [($i:tt $v:ident) $($supply:tt)*] [$($branch:tt)*]
        $p:pat = $f:expr, if $c:expr => $h:expr) => {
        $crate::select!(@munch [$($count)* _] [$($supply)*] [$($branch)* ($i $v $p $f $c $h)])
    };
    (@munch [$($count:tt)*] [($i:tt $v:ident) $($supply:tt)*] [$($branch:tt)*]
        $p:pat = $f:expr => $h:block, $($rest:tt)*) => {
        $crate::select!(@munch [$($count)* _] [$($supply)*] [$($branch)* ($i $v $p $f true $h)] $($rest)*)
    };
    (@munch [$($count:tt)*] [($i:tt $v:ident) $($supply:tt)*] [$($branch:tt)*]
        $p:pat = $f:expr => $h:block $($rest:tt)*) => {
        $crate::select!(@munch [$($count)* _] [$($supply)*] [$($branch)* ($i $v $p $f true $h)] $($rest)*)
    };
    (@munch [$($count:tt)*] [($i:tt $v:ident) $($supply:tt)*] [$($branch:tt)*]
        $p:pat = $f:expr => $h:expr, $($rest:tt)*) => {
        $crate::select!(@munch [$($count)* _] [$($supply)*] [$($branch)* ($i $v $p $f true $h)] $($rest)*)
    };
    (@munch [$($count:tt)*] [($i:tt $v:ident) $($supply:tt)*] [$($branch:tt)*]
        $p:pat = $f:expr => $h:expr) => {
        $crate::select!(@munch [$($count)* _] [$($supply)*] [$($branch)* ($i $v $p $f true $h)])
    };

    (@emit [$($count:tt)*] [$n:tt] [$(($i:tt $v:ident $p:tt $f:tt $c:tt $h:tt))*] [$($else:tt)*]) => {{
        mod __quarn_select_util {
            $crate::select_priv_declare_output_enum!(($($count)*));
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

    ($($input:tt)*) => {
        $crate::select!(@munch [] [
            (0 _0) (1 _1) (2 _2) (3 _3) (4 _4) (5 _5) (6 _6) (7 _7) (8 _8) (9 _9) (10 _10)
            (11 _11) (12 _12) (13 _13) (14 _14) (15 _15) (16 _16) (17 _17) (18 _18) (19 _19)
            (20 _20) (21 _21) (22 _22) (23 _23) (24 _24) (25 _25) (26 _26) (27 _27) (28 _28)
            (29 _29) (30 _30) (31 _31) (32 _32) (33 _33) (34 _34) (35 _35) (36 _36) (37 _37)
            (38 _38) (39 _39) (40 _40) (41 _41) (42 _42) (43 _43) (44 _44) (45 _45) (46 _46)
            (47 _47) (48 _48) (49 _49) (50 _50) (51 _51) (52 _52) (53 _53) (54 _54) (55 _55)
            (56 _56) (57 _57) (58 _58) (59 _59) (60 _60) (61 _61) (62 _62) (63 _63) (64)
        ] [] $($input)*)
    };
}
