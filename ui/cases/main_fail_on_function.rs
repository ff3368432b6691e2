// Without a runtime, `quarn::main` leaves only its error: the function is
// gone, so the crate has no `main` at all.
#[quarn::main]
async fn main() {
    println!("never compiled");
}
