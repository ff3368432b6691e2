//@ features: rt-multi-thread
// The generated runtime call carries the spans of the body's last
// statement, so the mismatch is reported at the user's `42`.
#[quarn::main]
async fn main() -> Result<(), std::io::Error> {
    println!("starting");
    42
}
