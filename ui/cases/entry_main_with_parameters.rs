//@ features: rt-multi-thread
// Reported at the name; the arguments are not read. The fallback expansion
// keeps the parameter, so the compiler adds its own complaint about
// `main`'s type.
#[quarn::main(flavor = "single_thread")]
async fn main(count: u8) {}
