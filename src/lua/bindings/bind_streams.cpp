// BinaryReader, BinaryWriter and Stopwatch. BinaryWriter's "Write" overloads, in order: bool, byte,
// bytes (a Lua string), Int16, Int32, Int64, Single, Double, string (length-prefixed), UInt16, UInt32.
#include "engine/log/log.h"
#include "lua/bind/bind.h"
#include "lua/bindings/binary_stream.h"
#include "lua/bindings/binding_list.h"
#include "lua/bindings/engine_names.h"
#include "util/text/hex.h"

namespace lua::bindings {

// Builds the tables through which scripts reach a byte reader, a byte writer and a stopwatch. Each
// function chains entries onto a ClassBuilder and returns what Build makes of them. The entries
// are member pointers or captureless lambdas given as template arguments, so the wiring is fixed
// at compile time. New objects come from make_shared. Close on the reader, and Flush and Close on
// the writer, have empty bodies: scripts may call them, but nothing is released and the object
// stays usable.
BindingClass BindBinaryReader() {
    using R = BinaryReader;
    return lua::bind::ClassBuilder<R>("BinaryReader", nullptr)
        .Static<[](std::string_view s) { return std::make_shared<R>(std::string(s)); }>("CreateFromLuaString")
        .Method<&R::ReadByte>("ReadByte")
        .Method<&R::ReadSByte>("ReadSByte")
        .Method<&R::ReadBoolean>("ReadBoolean")
        .Method<&R::ReadInt16>("ReadInt16")
        .Method<&R::ReadUInt16>("ReadUInt16")
        .Method<&R::ReadInt32>("ReadInt32")
        .Method<&R::ReadUInt32>("ReadUInt32")
        .Method<&R::ReadInt64>("ReadInt64")
        .Method<&R::ReadUInt64>("ReadUInt64")
        .Method<&R::ReadSingle>("ReadSingle")
        .Method<&R::ReadDouble>("ReadDouble")
        .Method<&R::ReadString>("ReadString")
        .Method<&R::ReadBytes>("ReadBytes")
        .Method<&R::ReadUnicodeString>("ReadUnicodeString")
        .Prop<&R::position, &R::SetPosition>("Position")
        .Get<&R::length>("Length")
        .Method<[](R&) {}>("Close")
        .Build();
}

// Eleven entries share the name Write, so a script's arguments decide which runs, and a new
// overload must be weighed against the others. ToArray returns a string_view, which owns nothing:
// its bytes have to be copied out before the writer changes or dies.
BindingClass BindBinaryWriter() {
    using W = BinaryWriter;
    return lua::bind::ClassBuilder<W>("BinaryWriter", nullptr)
        .Static<[](std::string_view s) {
            engine::Log::Info("BinaryWriter.CreateFromLuaString: " + util::text::HexLower(s));
            // The view does not own its characters, so the std::string gives the writer its own
            // copy to work on.
            return std::make_shared<W>(std::string(s));
        }>("CreateFromLuaString")
        .Ctor<[] { return std::make_shared<W>(); }>()
        .Method<&W::WriteBool>("Write")
        .Method<&W::WriteByte>("Write")
        .Method<&W::WriteBytes>("Write")
        .Method<&W::WriteInt16>("Write")
        .Method<&W::WriteInt32>("Write")
        .Method<&W::WriteInt64>("Write")
        .Method<&W::WriteSingle>("Write")
        .Method<&W::WriteDouble>("Write")
        .Method<&W::WriteString>("Write")
        .Method<&W::WriteUInt16>("Write")
        .Method<&W::WriteUInt32>("Write")
        .Method<[](const W& w) { return std::string_view(w.bytes()); }>("ToArray")
        .Get<&W::length>("Length")
        .Method<[](W&) {}>("Flush")
        .Method<[](W&) {}>("Close")
        .Build();
}

// The constructor hands over a stopwatch as made, while StartNew also starts it. Frequency and
// GetTimestamp need no instance.
BindingClass BindStopwatch() {
    using S = Stopwatch;
    return lua::bind::ClassBuilder<S>("Stopwatch", nullptr)
        .Ctor<[] { return std::make_shared<S>(); }>()
        .Static<[] {
            auto s = std::make_shared<S>();
            s->Start();
            return s;
        }>("StartNew")
        .Method<&S::Start>("Start")
        .Method<&S::Stop>("Stop")
        .Method<&S::Reset>("Reset")
        .Method<&S::Restart>("Restart")
        .Get<&S::IsRunning>("IsRunning")
        .Get<&S::ElapsedMilliseconds>("ElapsedMilliseconds")
        .Get<&S::ElapsedTicks>("ElapsedTicks")
        .StaticGet<[] { return S::Frequency; }>("Frequency")
        .Static<&S::GetTimestamp>("GetTimestamp")
        .Build();
}

}  // namespace lua::bindings
