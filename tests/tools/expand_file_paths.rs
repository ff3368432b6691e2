// The attribute's path as written decides the macro: with the runtime built
// with `rt` alone, `quarn::test` and `my_rt::test` (a renamed runtime) are
// test_rt, while quarn_macros' own names are taken as they are. The items
// around them end where the compiler ends them.
use std::collections::{HashMap, HashSet};
const LIMIT: usize = { 2 };
struct Wrap<const N: usize>;
fn sized<const N: usize>() -> Wrap<{ N }> where Wrap<{ N }>: Sized { Wrap }

macro_rules! left_alone {
    () => {
        #[quarn::test]
        async fn in_macro_input() {}
    };
}

#[my_rt::test]
async fn renamed() {}

#[::quarn_macros::main(flavor = "multi_thread", worker_threads = 2)]
async fn main() {
    // Found again in what the outer attribute gives back.
    #[quarn::test]
    async fn nested() {}
}
